// What the graphics macro language draws: strokes, turns, scale and fills.
#include "apps/sample_app.hpp"

#include <string>

int main() {
    start_app();
    capture_font();
    // The capture writes its characters on the screen.
    clear_screen();
    draw_text_at(8, 8, 15, "Die Makrosprache der Grafik");

    // A five-pointed star, stroked with turns of 144 degrees, then filled.
    set_pen(80, 160);
    draw_commands("S4 C14");
    for (int i = 0; i < 5; ++i) draw_commands("TA" + std::to_string(144 * i % 360) + " R100");
    draw_commands("TA0 BM130,140 P14,14");

    // A square spiral that turns a little more at each step.
    set_pen(420, 170);
    draw_commands("C11");
    for (int i = 1; i <= 60; ++i)
        draw_commands("TA" + std::to_string(i * 92 % 360) + " R" + std::to_string(2 * i));

    // Scale: the same house drawn three times larger each time.
    int16_t x = 40;
    for (int s = 4; s <= 16; s += 6) {
        set_pen(x, 440);
        draw_commands("TA0 S" + std::to_string(s) + " C12 U20 E10 F10 D20 L20 BM+3,-3 P4,12 S4");
        x = static_cast<int16_t>(x + 10 + 6 * s);
    }

    draw_text_at(380, 450, 7, "Taste oder Klick: zurueck");
    wait_for_key_or_click();
}
