// The sixteen colours of the screen with their numbers.
#include "apps/sample_app.hpp"
#include "font/font.hpp"

int main() {
    start_app();
    capture_font();
    fill_box(0, 0, 639, 479, 7);
    text_pen.style = underline;
    text_pen.colour = 0;
    text_pen.x = 240;
    text_pen.y = 30;
    draw_text("Die 16 Farben");
    text_pen.style = 0;
    for (int16_t c = 0; c < 16; ++c) {
        const int16_t x = static_cast<int16_t>(60 + 135 * (c % 4));
        const int16_t y = static_cast<int16_t>(80 + 90 * (c / 4));
        fill_box(x - 1, y - 1, x + 101, y + 61, 0);
        fill_box(x, y, x + 100, y + 60, c);
        text_pen.x = x;
        text_pen.y = static_cast<int16_t>(y + 64);
        draw_text("Farbe " + std::to_string(c));
    }
    wait_for_key_or_click();
}
