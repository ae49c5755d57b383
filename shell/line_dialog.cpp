#include "desktop_state.hpp"
#include "font/font.hpp"
#include "widgets/widgets.hpp"

namespace {
void draw_raised(const Control& button) {
    draw_button_raised(button.x, button.y);
    draw_text_at(button.text_x, button.text_y, button.caption);
}
} // namespace

void draw_line_dialog(const LineDialog& dialog) {
    text_pen.style = 0;
    draw_window(170, 130, 250, 100);
    text_pen.colour = 15;
    draw_text_at(172, 132, dialog.title);
    text_pen.colour = 0;
    const Field& field = dialog.field.shape;
    draw_field(field.x, field.y, field.w);
    draw_text_at(175, 163, dialog.label);
    draw_raised(dialog.ok);
    draw_raised(dialog.esc);
}

void draw_pressed(const Control& button) {
    draw_button_pressed(button.x, button.y);
    draw_text_at(button.text_x, button.text_y, button.caption);
}

EditEnd edit_field(const TextField& field) {
    draw_field(field.shape.x, field.shape.y, field.shape.w);
    text_pen.x = field.text_x;
    text_pen.y = field.text_y;
    return edit_line(field.shape, field.key_limit, field.mode);
}
