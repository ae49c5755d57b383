/*
 * Interprets a machine-code routine one instruction at a time on the registers and memory of a
 * Cpu. The run loop fetches an opcode through a Decoder, which advances the Cpu's own ip, so jumps
 * and returns take effect by simply assigning ip. Segment registers are stored and moved but never
 * enter an address calculation. An instruction cut off by the routine's end unwinds as an
 * exception, which the loop turns into a Status like the other ways of stopping.
 */
#include "pc/x86.hpp"

namespace pc::x86 {

namespace {

// Thrown out of decoding when an instruction reaches past the routine's last byte.
struct RanOff {};

struct Operand {
    bool is_register;
    uint16_t index; // register number, or the effective address
};

class Decoder {
  public:
    Decoder(Cpu& cpu, uint16_t start, uint32_t end) : cpu_(cpu), start_(start), end_(end) {}

    uint8_t fetch8() {
        // Checked for each byte, so a jump or near return to an outside address is caught at the
        // next fetch. The end is 32 bits wide because start plus length can reach 65536, which a
        // uint16_t would turn into 0.
        if (cpu_.ip < start_ || cpu_.ip >= end_) throw RanOff{};
        return cpu_.memory[cpu_.ip++];
    }
    uint16_t fetch16() {
        const uint8_t low = fetch8();
        return uint16_t(low | fetch8() << 8);
    }

    // The r/m operand of a ModRM byte; the reg field is left to the caller.
    Operand rm(uint8_t modrm) {
        const int mod = modrm >> 6;
        const int rm = modrm & 7;
        if (mod == 3) return {true, uint16_t(rm)};
        const auto& r = cpu_.regs;
        uint16_t base = 0;
        switch (rm) {
        case 0: base = uint16_t(r[BX] + r[SI]); break;
        case 1: base = uint16_t(r[BX] + r[DI]); break;
        case 2: base = uint16_t(r[BP] + r[SI]); break;
        case 3: base = uint16_t(r[BP] + r[DI]); break;
        case 4: base = r[SI]; break;
        case 5: base = r[DI]; break;
        // With mod 0 this encoding has no base register: a 16-bit address follows the ModRM byte
        // instead of BP being used.
        case 6: base = mod == 0 ? fetch16() : r[BP]; break;
        case 7: base = r[BX]; break;
        }
        // The byte is sign-extended: 0xFE on a base of 0x0010 gives 0x000E. Sums wrap at 64 KiB.
        if (mod == 1) base = uint16_t(base + int8_t(fetch8()));
        if (mod == 2) base = uint16_t(base + fetch16());
        return {false, base};
    }

    uint16_t load(Operand o) const {
        return o.is_register ? cpu_.regs[o.index] : cpu_.read16(o.index);
    }
    void store(Operand o, uint16_t value) {
        if (o.is_register)
            cpu_.regs[o.index] = value;
        else
            cpu_.write16(o.index, value);
    }

  private:
    Cpu& cpu_;
    uint16_t start_;
    uint32_t end_;
};

} // namespace

Outcome Cpu::run(uint16_t code_start, uint16_t code_length, uint16_t return_cs, uint16_t return_ip,
                 int max_steps, const InterruptHandler& on_interrupt) {
    // Only a far return changes CS here; one that lands in another segment without matching the
    // return address ends the run as ran_off on the next step.
    const uint16_t code_cs = sregs[CS];
    Decoder d(*this, code_start, uint32_t(code_start) + code_length);
    for (int step = 0; step < max_steps; ++step) {
        // Kept before any fetch moves ip, so an outcome names the instruction's first byte.
        const uint16_t at = ip;
        if (sregs[CS] != code_cs) return {Status::ran_off, at, 0};
        uint8_t op = 0;
        try {
            op = d.fetch8();
            // push r16, pop r16, mov r16 with a word: the register in the low three bits
            if ((op & 0xF8) == 0x50) {
                push(regs[op & 7]);
                continue;
            }
            if ((op & 0xF8) == 0x58) {
                regs[op & 7] = pop();
                continue;
            }
            if ((op & 0xF8) == 0xB8) {
                regs[op & 7] = d.fetch16();
                continue;
            }
            switch (op) {
            case 0x06: push(sregs[ES]); break;
            case 0x07: sregs[ES] = pop(); break;
            case 0x0E: push(sregs[CS]); break;
            case 0x16: push(sregs[SS]); break;
            case 0x17: sregs[SS] = pop(); break;
            case 0x1E: push(sregs[DS]); break;
            case 0x1F: sregs[DS] = pop(); break;
            case 0x89: { // mov r/m16, r16
                const uint8_t modrm = d.fetch8();
                d.store(d.rm(modrm), regs[(modrm >> 3) & 7]);
                break;
            }
            case 0x8B: { // mov r16, r/m16
                const uint8_t modrm = d.fetch8();
                regs[(modrm >> 3) & 7] = d.load(d.rm(modrm));
                break;
            }
            case 0x8C: { // mov r/m16, sreg
                const uint8_t modrm = d.fetch8();
                // Field values 4 to 7 name no register in sregs, so they are refused before the
                // mask below could fold them onto ES to DS.
                if (((modrm >> 3) & 7) > DS) return {Status::unknown_opcode, at, op};
                d.store(d.rm(modrm), sregs[(modrm >> 3) & 3]);
                break;
            }
            case 0x8E: { // mov sreg, r/m16; CS cannot be loaded this way
                const uint8_t modrm = d.fetch8();
                const int s = (modrm >> 3) & 7;
                if (s > DS || s == CS) return {Status::unknown_opcode, at, op};
                sregs[s] = d.load(d.rm(modrm));
                break;
            }
            case 0x90: break;
            case 0xC2: { // near return, then drop n bytes of arguments
                const uint16_t n = d.fetch16();
                ip = pop();
                regs[SP] = uint16_t(regs[SP] + n);
                break;
            }
            case 0xC3: ip = pop(); break;
            case 0xCA:
            case 0xCB: { // far return, CA with a count of argument bytes
                // The count must be read before ip is popped, since fetching reads at ip.
                const uint16_t n = op == 0xCA ? d.fetch16() : 0;
                ip = pop();
                sregs[CS] = pop();
                regs[SP] = uint16_t(regs[SP] + n);
                if (sregs[CS] == return_cs && ip == return_ip) return {Status::returned, at, op};
                break;
            }
            case 0xCD: {
                const uint8_t n = d.fetch8();
                // An empty handler refuses every interrupt. The handler gets the Cpu with ip
                // already past the instruction.
                if (!on_interrupt || !on_interrupt(n, *this))
                    return {Status::refused_interrupt, at, n};
                break;
            }
            case 0xE9: {
                const uint16_t rel = d.fetch16();
                // Relative to the following instruction: at 0x0100, a rel of 0xFFFD gives 0x0103 -
                // 3, a jump to itself that lasts until the step limit.
                ip = uint16_t(ip + rel);
                break;
            }
            case 0xEB: {
                const int8_t rel = int8_t(d.fetch8());
                ip = uint16_t(ip + rel);
                break;
            }
            default: return {Status::unknown_opcode, at, op};
            }
        } catch (const RanOff&) {
            // op is still 0 when the opcode byte itself lay outside the routine.
            return {Status::ran_off, at, op};
        }
    }
    // Here ip is the next instruction, not yet executed.
    return {Status::step_limit, ip, 0};
}

} // namespace pc::x86
