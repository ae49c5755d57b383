// The resident mouse driver's state (interrupt 33h). It outlives every program,
// as a resident driver does.
#pragma once
#include <atomic>
#include <cstdint>

namespace pc {

struct Mouse {
    std::atomic<int16_t> x;        // 0..639
    std::atomic<int16_t> y;        // 0..479
    std::atomic<uint16_t> buttons; // bit 0 left, bit 1 right
    std::atomic<uint8_t> is_shown; // pointer drawn by the display overlay
    // Buttons pressed since the last read (function 3), as the buttons' bits:
    // a press released before any program looked is still seen once.
    // (It fills what was padding: the layout stays.)
    std::atomic<uint8_t> pressed_since_read;
};
static_assert(sizeof(Mouse) == 8, "the mouse keeps its layout");

// Function 0: the pointer is hidden and no press waits. The position stays
// where the host pointer is: the physical mouse has not moved.
void reset(Mouse& m);

// The physical mouse moved: the position, clamped to the 640 x 480 screen.
void set_position(Mouse& m, int x, int y);

// The physical buttons are now these; a button that went down is kept for
// the next read however soon it comes up again.
void set_buttons(Mouse& m, uint16_t buttons);

// Presses no program has read yet are dropped: they were meant for a
// program that has ended, not for the one that reads next.
void forget_presses(Mouse& m);

// What function 3 reports: the buttons down now and those pressed since the
// last read. Each press is reported by one read.
uint16_t read_buttons(Mouse& m);

// A person's double click on an icon: the first press starts the program,
// and the second would be that program's first click. A press within the
// double-click time of a press after which a program started is held back
// from the PC, and so is its release. (The window's presses only: the
// remote control's are meant as they come.)
class DoubleClickGuard {
  public:
    explicit DoubleClickGuard(uint64_t double_click_ms) : double_click_ms_(double_click_ms) {}
    // programs_started as the machine block has it at the press.
    bool takes_press(uint16_t button, uint64_t now_ms, uint32_t programs_started);
    bool takes_release(uint16_t button);

  private:
    uint64_t double_click_ms_;
    bool has_press_ = false;
    uint64_t press_ms_ = 0;
    uint32_t started_at_press_ = 0;
    uint16_t held_back_ = 0; // buttons whose press the PC did not get
};

} // namespace pc
