// A small 16-bit x86 interpreter for the programs' machine-code routines: the
// register moves, stack operations, software interrupt and returns that a
// routine called from BASIC needs, on one 64 KiB memory image.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace pc::x86 {

// Register numbers as the instruction encoding has them.
enum Reg16 : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI };
enum SegReg : uint8_t { ES, CS, SS, DS };

enum class Status {
    returned,          // a far return reached the caller's address
    unknown_opcode,    // an instruction outside the interpreter's forms
    refused_interrupt, // the interrupt handler does not serve that number
    ran_off,           // execution left the routine's bytes
    step_limit,        // the step budget ran out: the routine loops
};

struct Outcome {
    Status status;
    uint16_t ip;    // offset of the instruction that stopped, for the message
    uint8_t detail; // the opcode, or the interrupt number
};

class Cpu;
// Serves software interrupt `number`; false refuses it.
using InterruptHandler = std::function<bool(uint8_t number, Cpu& cpu)>;

class Cpu {
  public:
    // Every segment register addresses this one image, as in a tiny-model program.
    std::array<uint8_t, 65536> memory{};
    std::array<uint16_t, 8> regs{};
    std::array<uint16_t, 4> sregs{};
    uint16_t ip = 0;

    uint8_t read8(uint16_t at) const { return memory[at]; }
    uint16_t read16(uint16_t at) const {
        return uint16_t(memory[at] | memory[uint16_t(at + 1)] << 8);
    }
    void write16(uint16_t at, uint16_t value) {
        memory[at] = uint8_t(value);
        memory[uint16_t(at + 1)] = uint8_t(value >> 8);
    }
    void push(uint16_t value) {
        regs[SP] = uint16_t(regs[SP] - 2);
        write16(regs[SP], value);
    }
    uint16_t pop() {
        const uint16_t value = read16(regs[SP]);
        regs[SP] = uint16_t(regs[SP] + 2);
        return value;
    }

    // Runs the routine at CS:ip whose bytes are [code_start, code_start + code_length)
    // until a return reaches return_cs:return_ip, at most max_steps instructions.
    Outcome run(uint16_t code_start, uint16_t code_length, uint16_t return_cs, uint16_t return_ip,
                int max_steps, const InterruptHandler& on_interrupt);
};

} // namespace pc::x86
