// The resident mouse driver's interrupt 33h: functions 0, 1, 2, 3 and 10.
#pragma once
#include "pc/machine.hpp"
#include "pc/mouse.hpp"

#include <cstdint>

namespace pc {

// The registers a driver call takes and returns; AX holds the function.
struct DriverRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
};

// 0 reset: AX = 0xFFFF (installed), BX = 2 buttons, pointer hidden, position kept.
// 1 show, 2 hide: a flag, not a nesting counter, so one show after any program
//   has ended brings the pointer back.
// 3 read: BX button bits (down now, or pressed since the last read), CX x, DX y.
// 10 set the text pointer: accepted; in graphics mode it changes nothing.
// Any other function leaves the registers as they are, as the driver ignores it.
void int33(Mouse& m, DriverRegisters& r);

// The same on a PC: a change of the pointer's visibility counts as a change of
// the picture, so the display redraws its overlay.
void int33(MachineBlock& b, DriverRegisters& r);

} // namespace pc
