// sparkshow: fans of 256 coloured lines around random centres, one after the
// other on the same picture, until the mouse moves, a button changes or a key
// is pressed. It reaches the mouse through its own interrupt library.
#include "services/interrupt_library.hpp"
#include "services/services.hpp"

#include <cmath>

namespace {

// A fan pauses 6816 steps in all, so this step makes a fan last a second.
constexpr double kPauseStep_s = 1.0 / 6816;

// 80 / (sqrt(c) + 1) to the nearest integer: 80 steps after a line of colour 0,
// 16 after one of colour 15.
int pause_steps(int c) {
    return static_cast<int>(std::lround(80 / (std::sqrt(c) + 1)));
}

bool is_start_cell(const MouseCells& start_cell) {
    return mouse_cells.column == start_cell.column && mouse_cells.row == start_cell.row &&
           mouse_cells.buttons == start_cell.buttons;
}

} // namespace

int main() {
    load_interrupt_stub();
    mouse_reset_text_cursor();
    open_screen();
    clear_screen();
    int16_t flag = 0;
    mouse_show_hide(flag);
    mouse_poll_cells();
    const MouseCells start_cell = mouse_cells;
    clear_screen();
    int16_t k = 1;

    for (;;) {
        seed_random(clock_seconds());
        const float cx = std::floor(float(random_fraction(clock_seconds())) * 640) + 1;
        const float cy = std::floor(float(random_fraction(clock_seconds())) * 480) + 1;
        for (int16_t c = 0; c <= 15; ++c) {
            for (int j = 0; j <= 15; ++j) {
                const float t = cy + float(c) - float(k);
                draw_line(int16_t(cx), int16_t(cy), int16_t(t), int16_t(t), c);
                // One sleep for the line's steps: a sleep per step would cost
                // more than the drawing.
                pause_for(pause_steps(c) * kPauseStep_s);
                ++k;
            }
        }
        k = 1;
        mouse_poll_cells();
        if (!is_start_cell(start_cell)) break;
        if (!read_key().empty()) break;
    }
    end_program();
}
