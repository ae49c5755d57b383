/*
 * Answers mouse driver calls by changing the mouse state and the caller's registers in place; the
 * overload for a whole machine also reports a changed pointer to the display.
 */
#include "pc/int33.hpp"

namespace pc {

void int33(Mouse& m, DriverRegisters& r) {
    switch (r.ax) {
    case 0:
        reset(m);
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 1: m.is_shown = 1; break;
    case 2: m.is_shown = 0; break;
    case 3:
        r.bx = read_buttons(m);
        r.cx = uint16_t(m.x.load(std::memory_order_acquire));
        r.dx = uint16_t(m.y.load(std::memory_order_acquire));
        break;
    case 10: break;
    default: break;
    }
}

void int33(MachineBlock& b, DriverRegisters& r) {
    // Comparing before and after also catches a reset that hides the pointer, while a repeated
    // show causes no redraw.
    const uint8_t was_shown = b.mouse.is_shown;
    int33(b.mouse, r);
    if (b.mouse.is_shown != was_shown) notify_video(b);
}

} // namespace pc
