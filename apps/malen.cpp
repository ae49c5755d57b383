// A paint program: draw with the left button, pick a colour from the box row
// at the bottom, end with the right button or Esc.
#include "apps/sample_app.hpp"

namespace {

// Freehand drawing by polling: main reads the key and the mouse in turn and joins successive
// pointer positions with lines, so a fast stroke has no holes. The last point and is_drawing carry
// a stroke from one poll to the next. The pointer is hidden around drawing in the loop, as it
// stands on the same screen.
constexpr int16_t palette_top = 448;
constexpr int16_t swatch_width = 30;
constexpr int16_t canvas_bottom = palette_top - 2;

void draw_palette(int16_t chosen) {
    fill_box(0, palette_top - 1, 639, 479, 7);
    for (int16_t c = 0; c < 16; ++c) {
        const int16_t x = static_cast<int16_t>(4 + c * (swatch_width + 4));
        const int16_t frame = c == chosen ? 15 : 0;
        fill_box(x - 2, palette_top + 2, x + swatch_width + 2, palette_top + 28, frame);
        fill_box(x, palette_top + 4, x + swatch_width, palette_top + 26, c);
    }
    draw_text_at(552, palette_top + 8, 0, "Esc: Ende");
}

// The frames stand 34 pixels apart and begin at x = 2, so x = 40 gives 38 / 34 = 1, the second
// swatch. From x = 546 on the result is -1, for the label's part of the row.
int16_t swatch_at(int16_t x) {
    const int16_t c = static_cast<int16_t>((x - 2) / (swatch_width + 4));
    return c < 16 ? c : -1;
}

} // namespace

int main() {
    start_app();
    capture_font();
    fill_box(0, 0, 639, canvas_bottom, 15);
    int16_t colour = 0;
    draw_palette(colour);
    app_mouse_call(1);
    wait_for_buttons_up();

    int16_t last_x = 0, last_y = 0;
    bool is_drawing = false;
    for (;;) {
        if (is_escape(read_key())) break;
        read_app_mouse();
        if (app_mouse.right_down != 0) break;
        if (app_mouse.left_down == 0) {
            is_drawing = false;
            continue;
        }
        if (app_mouse.y >= palette_top) {
            if (const int16_t c = swatch_at(app_mouse.x); c >= 0 && c != colour) {
                colour = c;
                app_mouse_call(2);
                draw_palette(colour);
                app_mouse_call(1);
            }
            is_drawing = false;
            continue;
        }
        // Row 447 belongs to the palette's background but lies above palette_top, so a stroke
        // there is held on the canvas's last row.
        const int16_t y = app_mouse.y > canvas_bottom ? canvas_bottom : app_mouse.y;
        if (!is_drawing || last_x != app_mouse.x || last_y != y) {
            app_mouse_call(2);
            if (is_drawing)
                draw_line(last_x, last_y, app_mouse.x, y, colour);
            else
                draw_line(app_mouse.x, y, app_mouse.x, y, colour);
            app_mouse_call(1);
        }
        last_x = app_mouse.x;
        last_y = y;
        is_drawing = true;
    }
    app_mouse_call(2);
    wait_for_buttons_up();
}
