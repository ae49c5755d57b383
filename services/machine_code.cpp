#include "pc/int33.hpp"
#include "pc/machine.hpp"
#include "pc/x86.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The routine's 64 KiB image: the argument variables low, the code above them,
// the stack growing down from the top.
constexpr uint16_t kSegment = 0x1000;
constexpr uint16_t kArgsAt = 0x0100;
constexpr size_t kMaxArgs = 64;
constexpr uint16_t kCodeAt = 0x1000;
constexpr size_t kMaxCode = 0xE000;
constexpr uint16_t kStackTop = 0xFFFE;
constexpr uint16_t kReturnIp = 0x0000; // outside the code, so a return there ends the run
// The stubs take some twenty steps; a routine still running after this loops.
constexpr int kMaxSteps = 100000;

constexpr uint16_t kMouseInterrupt = 0x33;
constexpr uint16_t kReadMouse = 3;

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

bool serve_interrupt(uint8_t number, pc::x86::Cpu& cpu) {
    using namespace pc::x86;
    if (number != kMouseInterrupt) return false;
    pc::DriverRegisters r{cpu.regs[AX], cpu.regs[BX], cpu.regs[CX], cpu.regs[DX]};
    // A read is a poll: it may wait briefly for input when nothing has changed.
    if (r.ax == kReadMouse) services::note_poll();
    pc::int33(services::machine(), r);
    cpu.regs[AX] = r.ax;
    cpu.regs[BX] = r.bx;
    cpu.regs[CX] = r.cx;
    cpu.regs[DX] = r.dx;
    return true;
}

[[noreturn]] void refuse(const pc::x86::Outcome& o) {
    using pc::x86::Status;
    const std::string at = " at offset " + std::to_string(o.ip - kCodeAt);
    switch (o.status) {
    case Status::unknown_opcode:
        error_stop(ErrorCode::illegal_function_call,
                   "machine code: unknown instruction " + hex(o.detail, 2) + "h" + at);
    case Status::refused_interrupt:
        error_stop(ErrorCode::illegal_function_call,
                   "machine code: interrupt " + hex(o.detail, 2) + "h is not available" + at);
    case Status::ran_off:
        error_stop(ErrorCode::illegal_function_call,
                   "machine code: the routine ran off its end" + at);
    case Status::step_limit:
    case Status::returned: break;
    }
    error_stop(ErrorCode::illegal_function_call, "machine code: the routine does not return");
}

} // namespace

void call_machine_code(std::string_view routine, std::initializer_list<int16_t*> args) {
    using namespace pc::x86;
    services::step();
    if (routine.size() > kMaxCode)
        error_stop(ErrorCode::illegal_function_call, "machine code: routine too long");
    if (args.size() > kMaxArgs)
        error_stop(ErrorCode::illegal_function_call, "machine code: too many arguments");

    auto cpu = std::make_unique<Cpu>();
    std::memcpy(cpu->memory.data() + kCodeAt, routine.data(), routine.size());
    cpu->sregs = {kSegment, kSegment, kSegment, kSegment};
    cpu->regs[SP] = kStackTop;
    uint16_t address = kArgsAt;
    for (int16_t* arg : args) {
        cpu->write16(address, uint16_t(*arg));
        cpu->push(address);
        address = uint16_t(address + 2);
    }
    cpu->push(kSegment);
    cpu->push(kReturnIp);
    cpu->ip = kCodeAt;

    const Outcome o = cpu->run(kCodeAt, uint16_t(routine.size()), kSegment, kReturnIp, kMaxSteps,
                               serve_interrupt);
    if (o.status != Status::returned) refuse(o);

    address = kArgsAt;
    for (int16_t* arg : args) {
        *arg = int16_t(cpu->read16(address));
        address = uint16_t(address + 2);
    }
}
