// A greeting in a window: the first program a new user starts.
#include "apps/sample_app.hpp"
#include "font/font.hpp"
#include "widgets/widgets.hpp"

namespace {

void say(int16_t x, int16_t y, int16_t colour, std::string_view text) {
    text_pen.x = x;
    text_pen.y = y;
    text_pen.colour = colour;
    draw_text(text);
}

} // namespace

int main() {
    start_app();
    capture_font();
    fill_box(0, 0, 639, 479, 1);
    draw_window(170, 150, 300, 150);
    text_pen.style = 0;
    say(172, 152, 15, "Hallo");
    text_pen.style = shadow;
    text_pen.shadow_colour = 8;
    say(280, 190, 4, "Hallo!");
    text_pen.style = 0;
    say(200, 225, 0, "Willkommen bei Skavo.");
    say(200, 265, 8, "Taste oder Klick: zurueck");
    wait_for_key_or_click();
}
