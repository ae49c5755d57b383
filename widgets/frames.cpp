// The bevelled shapes: each a fixed list of lines and boxes. The order is part
// of the look: where two steps meet, the later colour owns the corner pixel.
#include "widgets/widgets.hpp"

#include "services/services.hpp"

namespace {

constexpr int16_t black = 0;
constexpr int16_t blue = 1;
constexpr int16_t grey = 7;
constexpr int16_t white = 15;

void draw_button(int16_t x, int16_t y, int16_t top_left, int16_t bottom_right) {
    fill_box(x, y, x + 50, y + 20, grey);
    draw_line(x - 1, y - 1, x - 1, y + 20, top_left);
    draw_line(x - 1, y - 1, x + 51, y - 1, top_left);
    draw_line(x + 51, y - 1, x + 51, y + 21, bottom_right);
    draw_line(x + 51, y + 21, x - 1, y + 21, bottom_right);
}

void draw_small_frame(int16_t x, int16_t y, int16_t top_left, int16_t bottom_right) {
    draw_line(x, y, x + 75, y, top_left);
    draw_line(x, y, x, y + 15, top_left);
    draw_line(x, y + 15, x + 75, y + 15, bottom_right);
    draw_line(x + 75, y + 15, x + 75, y, bottom_right);
}

} // namespace

void draw_window(int16_t x, int16_t y, int16_t w, int16_t h) {
    fill_box(x, y, x + w, y + h, grey);
    fill_box(x, y, x + w, y + 15, blue);
    draw_line(x - 1, y - 1, x - 1, y + h, white);
    draw_line(x - 1, y - 1, x + w, y - 1, white);
    draw_line(x + w + 1, y, x + w + 1, y + h + 1, black);
    draw_line(x + w + 1, y + h + 1, x - 1, y + h + 1, black);
}

void draw_field(int16_t x, int16_t y, int16_t w) {
    fill_box(x, y, x + w, y + 17, white);
    draw_line(x - 1, y - 1, x - 1, y + 17, black);
    draw_line(x - 1, y - 1, x + w, y - 1, black);
    draw_line(x + w + 1, y - 1, x + w + 1, y + 18, grey);
    draw_line(x + w + 1, y + 18, x - 1, y + 18, grey);
}

void draw_panel(int16_t x, int16_t y, int16_t w) {
    fill_box(x, y, x + w, y + 20, grey);
    draw_line(x - 1, y - 1, x - 1, y + 20, white);
    draw_line(x - 1, y - 1, x + w, y - 1, white);
    draw_line(x + w + 1, y - 1, x + w + 1, y + 21, black);
    draw_line(x + w + 1, y + 21, x - 1, y + 21, black);
}

void draw_button_raised(int16_t x, int16_t y) {
    draw_button(x, y, white, black);
}
void draw_button_pressed(int16_t x, int16_t y) {
    draw_button(x, y, black, white);
}

void draw_small_frame_raised(int16_t x, int16_t y) {
    draw_small_frame(x, y, white, black);
}
void draw_small_frame_pressed(int16_t x, int16_t y) {
    draw_small_frame(x, y, black, white);
}
