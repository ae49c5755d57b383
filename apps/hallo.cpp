// A greeting in a window: the first program a new user starts.
#include "apps/sample_app.hpp"
#include "widgets/widgets.hpp"

int main() {
    start_app();
    capture_font();
    fill_box(0, 0, 639, 479, 1);
    draw_window(170, 150, 300, 150);
    text_pen.style = 0;
    draw_text_at(172, 152, 15, "Hallo");
    text_pen.style = TextPen::shadow;
    text_pen.shadow_colour = 8;
    draw_text_at(280, 190, 4, "Hallo!");
    text_pen.style = 0;
    draw_text_at(200, 225, 0, "Willkommen bei Skavo.");
    draw_text_at(200, 265, 8, "Taste oder Klick: zurueck");
    wait_for_key_or_click();
}
