// The x86 interpreter on any routine of up to 100 bytes, called as a BASIC
// far call with two arguments, the mouse interrupt served as the driver does.
#include "pc/int33.hpp"
#include "pc/mouse.hpp"
#include "pc/x86.hpp"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pc::x86;
    if (size > 100) return 0;
    constexpr uint16_t kCodeAt = 0x1000, kReturnCs = 0x2000, kReturnIp = 0;
    static auto cpu = std::make_unique<Cpu>();
    static pc::Mouse mouse{};
    cpu->memory.fill(0);
    cpu->regs.fill(0);
    std::memcpy(&cpu->memory[kCodeAt], data, size);
    cpu->sregs = {0x1000, 0x1000, 0x1000, 0x1000};
    cpu->regs[SP] = 0xFFFE;
    cpu->push(0x0100); // the arguments' addresses, as BASIC pushes them
    cpu->push(0x0102);
    cpu->push(kReturnCs);
    cpu->push(kReturnIp);
    cpu->ip = kCodeAt;
    const InterruptHandler serve = [](uint8_t number, Cpu& c) {
        if (number != 0x33) return false;
        pc::DriverRegisters r{c.regs[AX], c.regs[BX], c.regs[CX], c.regs[DX]};
        pc::int33(mouse, r);
        c.regs[AX] = r.ax;
        c.regs[BX] = r.bx;
        c.regs[CX] = r.cx;
        c.regs[DX] = r.dx;
        return true;
    };
    cpu->run(kCodeAt, uint16_t(size), kReturnCs, kReturnIp, 100000, serve);
    return 0;
}
