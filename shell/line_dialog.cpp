#include "desktop_state.hpp"
#include "font/font.hpp"
#include "widgets/widgets.hpp"

void draw_line_dialog(std::string_view title, std::string_view label, Field field) {
    text_pen.style = 0;
    draw_window(170, 130, 250, 100);
    text_pen.colour = 15;
    draw_text_at(172, 132, title);
    text_pen.colour = 0;
    draw_field(field.x, field.y, field.w);
    draw_text_at(175, 163, label);
    draw_button_raised(190, 200);
    draw_text_at(207, 203, "Ok");
    draw_button_raised(348, 200);
    draw_text_at(360, 203, "ESC");
}
