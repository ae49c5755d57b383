// The sixteen colours of the screen with their numbers.
#include "apps/sample_app.hpp"

// Draws a four by four grid of swatches and waits; colour 6 lands in column 2, row 1, at x 330, y
// 170. The box behind, one pixel larger, forms the border.
int main() {
    start_app();
    capture_font();
    fill_box(0, 0, 639, 479, 7);
    text_pen.style = TextPen::underline;
    draw_text_at(240, 30, 0, "Die 16 Farben");
    text_pen.style = 0;
    for (int16_t c = 0; c < 16; ++c) {
        const int16_t x = static_cast<int16_t>(60 + 135 * (c % 4));
        const int16_t y = static_cast<int16_t>(80 + 90 * (c / 4));
        fill_box(x - 1, y - 1, x + 101, y + 61, 0);
        fill_box(x, y, x + 100, y + 60, c);
        draw_text_at(x, y + 64, 0, "Farbe " + std::to_string(c));
    }
    wait_for_key_or_click();
}
