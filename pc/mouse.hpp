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
};

// Function 0: the pointer is hidden. The position stays where the host pointer
// is: the physical mouse has not moved.
void reset(Mouse& m);

// The physical mouse moved: the position, clamped to the 640 x 480 screen.
void set_position(Mouse& m, int x, int y);

} // namespace pc
