// Line patterns: fans of coloured lines from the corners, a new one per click.
#include "apps/sample_app.hpp"

namespace {

// Draws two fans from the lower corners and one from the top centre; main draws the next round
// after a left click and returns on Esc or the right button. The button must be up before polling
// begins, or one long click would run through several patterns.
void draw_pattern(int round) {
    fill_box(0, 0, 639, 479, 0);
    // The spacing runs through 8, 12, 16 and 20 and then starts again; the colours shift with
    // round as well.
    const int step = 8 + 4 * (round % 4);
    for (int k = 0; k <= 640; k += step) {
        const int16_t colour = static_cast<int16_t>(1 + (k / step + round) % 15);
        draw_line(0, 479, static_cast<int16_t>(k), 0, colour);
        draw_line(639, 479, static_cast<int16_t>(639 - k), 0,
                  static_cast<int16_t>(1 + (colour + 6) % 15));
    }
    for (int k = 0; k <= 480; k += step)
        draw_line(320, 0, (k / step) % 2 ? 0 : 639, static_cast<int16_t>(k),
                  static_cast<int16_t>(1 + (k / step + 2 * round) % 15));
}

} // namespace

int main() {
    start_app();
    for (int round = 0;; ++round) {
        draw_pattern(round);
        set_text_cursor(30, 1);
        print_text("Klick: neues Muster   Esc oder rechte Taste: zurueck");
        wait_for_buttons_up();
        for (;;) {
            if (is_escape(read_key())) return 0;
            read_app_mouse();
            if (app_mouse.right_down != 0) {
                wait_for_buttons_up();
                return 0;
            }
            if (app_mouse.left_down != 0) break;
        }
    }
}
