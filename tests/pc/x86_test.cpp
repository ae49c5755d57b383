#include "pc/x86.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using namespace pc::x86;

constexpr uint16_t kCode = 0x1000;
constexpr uint16_t kSeg = 0x2000;
constexpr uint16_t kReturnIp = 0x0000;

// A CPU with code at kCode and a far return address to kSeg:kReturnIp on its stack.
struct Machine {
    Cpu cpu;
    uint16_t length = 0;
    std::vector<uint8_t> interrupts;

    explicit Machine(std::initializer_list<uint8_t> code) {
        for (uint8_t b : code) cpu.memory[kCode + length++] = b;
        cpu.sregs = {kSeg, kSeg, kSeg, kSeg};
        cpu.regs[SP] = 0xFFF0;
        cpu.push(kSeg);
        cpu.push(kReturnIp);
        cpu.ip = kCode;
    }
    Outcome run(int max_steps = 1000) {
        return cpu.run(kCode, length, kSeg, kReturnIp, max_steps, [this](uint8_t n, Cpu& c) {
            interrupts.push_back(n);
            if (n != 0x33) return false;
            c.regs[BX] = uint16_t(c.regs[AX] + 1);
            return true;
        });
    }
};

TEST(X86, MovesBetweenRegistersAndMemoryForms) {
    Machine m({
        0xB8, 0x34, 0x12,       // mov ax, 1234h
        0xBB, 0x00, 0x05,       // mov bx, 0500h
        0x89, 0x07,             // mov [bx], ax
        0xBE, 0x00, 0x05,       // mov si, 0500h
        0x8B, 0x0C,             // mov cx, [si]
        0x89, 0xE5,             // mov bp, sp
        0x8B, 0x56, 0x02,       // mov dx, [bp+2]  (the return CS)
        0x8B, 0x3E, 0x00, 0x05, // mov di, [0500h]
        0x89, 0x5F, 0xFE,       // mov [bx-2], bx
        0x8B, 0xE8,             // mov bp, ax
        0xCB,                   // retf
    });
    const Outcome o = m.run();
    ASSERT_EQ(o.status, Status::returned);
    EXPECT_EQ(m.cpu.regs[CX], 0x1234);
    EXPECT_EQ(m.cpu.regs[DX], kSeg);
    EXPECT_EQ(m.cpu.regs[DI], 0x1234);
    EXPECT_EQ(m.cpu.regs[BP], 0x1234);
    EXPECT_EQ(m.cpu.read16(0x04FE), 0x0500);
    EXPECT_EQ(m.cpu.regs[SP], 0xFFF0);
}

TEST(X86, PushPopSegmentsAndFarReturnWithCount) {
    Machine m({});
    // Two word arguments below the return address, removed by retf 4.
    m.cpu.regs[SP] = 0xFFF0;
    m.cpu.push(0xAAAA);
    m.cpu.push(0xBBBB);
    m.cpu.push(kSeg);
    m.cpu.push(kReturnIp);
    const uint8_t code[] = {
        0x1E,             // push ds
        0x07,             // pop es
        0x55,             // push bp
        0x8B, 0xEC,       // mov bp, sp
        0x8B, 0x46, 0x08, // mov ax, [bp+8]  (the first argument)
        0x5D,             // pop bp
        0xCA, 0x04, 0x00, // retf 4
    };
    for (uint8_t b : code) m.cpu.memory[kCode + m.length++] = b;
    m.cpu.sregs[ES] = 0;
    const Outcome o = m.run();
    ASSERT_EQ(o.status, Status::returned);
    EXPECT_EQ(m.cpu.sregs[ES], kSeg);
    EXPECT_EQ(m.cpu.regs[AX], 0xAAAA);
    EXPECT_EQ(m.cpu.regs[SP], 0xFFF0);
}

TEST(X86, InterruptGoesToTheHandler) {
    Machine m({0xB8, 0x03, 0x00, 0xCD, 0x33, 0xCB}); // mov ax, 3; int 33h; retf
    ASSERT_EQ(m.run().status, Status::returned);
    EXPECT_EQ(m.interrupts, std::vector<uint8_t>{0x33});
    EXPECT_EQ(m.cpu.regs[BX], 4);
}

struct Refusal {
    const char* name;
    std::vector<uint8_t> code;
    Status status;
    uint16_t at;    // offset from the start of the code
    uint8_t detail; // opcode or interrupt number
};

class X86Refusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(X86Refusal, StopsWithStatus) {
    const Refusal& r = GetParam();
    Machine m({});
    for (uint8_t b : r.code) m.cpu.memory[kCode + m.length++] = b;
    const Outcome o = m.run();
    EXPECT_EQ(o.status, r.status);
    if (r.status != Status::step_limit) {
        EXPECT_EQ(o.ip, kCode + r.at);
        EXPECT_EQ(o.detail, r.detail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    X86, X86Refusal,
    ::testing::Values(
        Refusal{"unknown_opcode", {0x90, 0x0F, 0x05}, Status::unknown_opcode, 1, 0x0F},
        Refusal{"add_is_not_known", {0x01, 0xC0, 0xCB}, Status::unknown_opcode, 0, 0x01},
        Refusal{"mov_to_cs", {0x8E, 0xC8, 0xCB}, Status::unknown_opcode, 0, 0x8E},
        Refusal{"dos_interrupt", {0xCD, 0x21, 0xCB}, Status::refused_interrupt, 0, 0x21},
        Refusal{"no_return", {0x90, 0x90}, Status::ran_off, 2, 0},
        Refusal{"instruction_cut_off", {0x8B, 0x5E}, Status::ran_off, 0, 0x8B},
        Refusal{"empty_routine", {}, Status::ran_off, 0, 0},
        Refusal{"jump_out", {0xEB, 0x10}, Status::ran_off, 2 + 0x10, 0},
        Refusal{"endless_loop", {0xEB, 0xFE}, Status::step_limit, 0, 0},
        // A far return to anywhere but the caller is no way out of the routine.
        Refusal{"far_return_elsewhere",
                {0x0E, 0xB8, 0x06, 0x10, 0x50, 0xCB, 0xCB},
                Status::returned,
                6,
                0xCB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(X86, NearReturnCannotLeaveTheRoutine) {
    Machine m({0xC3}); // ret: pops the caller's IP without its CS
    EXPECT_EQ(m.run().status, Status::ran_off);
}

} // namespace
