/*
 * Runs 16-bit x86 routines, given as byte strings, through call_machine_code. A routine receives
 * the addresses of the caller's int16_t variables on its stack and reads and writes them there, so
 * results appear in the variables themselves. Interrupt 33h is answered from the mouse state in
 * the machine block, which the tests set beforehand and inspect afterwards. A routine that cannot
 * be carried out ends the program with the status of an illegal function call, seen here as a
 * ProgramExit.
 */
#include "pc/int33.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <string>

namespace {

using MachineCode = HeadlessPc;

// Building from iterators keeps zero bytes, which these routines contain.
std::string bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

// The routine BASIC programs use for the mouse, as assembled.
const std::string kMouseStub = bytes({
    0x55, 0x89, 0xE5, 0x8B, 0x5E, 0x0C, 0x8B, 0x07, 0x50, 0x8B, 0x5E, 0x0A, 0x8B, 0x07, 0x50,
    0x8B, 0x5E, 0x08, 0x8B, 0x0F, 0x8B, 0x5E, 0x06, 0x8B, 0x17, 0x5B, 0x58, 0x1E, 0x07, 0xCD,
    0x33, 0x53, 0x8B, 0x5E, 0x0C, 0x89, 0x07, 0x58, 0x8B, 0x5E, 0x0A, 0x89, 0x07, 0x8B, 0x5E,
    0x08, 0x89, 0x0F, 0x8B, 0x5E, 0x06, 0x89, 0x17, 0x5D, 0xCA, 0x08, 0x00,
});

TEST_F(MachineCode, RunsTheMouseRoutineAgainstTheDriver) {
    block().mouse.x = 123;
    block().mouse.y = 456;
    block().mouse.buttons = 2;
    // The 77 is a value the mouse never holds here, so the 2 found afterwards must have come from
    // the driver.
    int16_t function = 3, buttons = 77, x = 0, y = 0;
    const uint64_t polls = block().counters.poll_count;
    call_machine_code(kMouseStub, {&function, &buttons, &x, &y});
    EXPECT_EQ(function, 3); // the driver leaves AX as it was
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);
    // One reading of the mouse counts as one poll.
    EXPECT_EQ(block().counters.poll_count, polls + 1);
}

// Reset answers through the first two arguments, -1 and the button count 2, and leaves the
// position arguments at 5 and 6. Hiding a visible pointer also has to move the video generation
// on, since the picture is different without it.
TEST_F(MachineCode, ResetReturnsTheDriverSignatureAndHides) {
    block().mouse.is_shown = 1;
    const uint32_t video = block().counters.video_generation;
    int16_t function = 0, buttons = 0, x = 5, y = 6;
    call_machine_code(kMouseStub, {&function, &buttons, &x, &y});
    EXPECT_EQ(function, -1);
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(block().mouse.is_shown, 0);
    EXPECT_NE(block().counters.video_generation, video); // the overlay changed
}

// The general routine: AX..DX from four arguments, with a patched interrupt number.
std::string interrupt_routine(uint8_t number) {
    // The number sits at offset 26, the same place where interrupt_call patches the loaded
    // routine.
    return bytes({0x55, 0x8B, 0xEC, 0x56, 0x57,   0x8B, 0x76, 0x0C, 0x8B, 0x04, 0x8B,
                  0x76, 0x0A, 0x8B, 0x1C, 0x8B,   0x76, 0x08, 0x8B, 0x0C, 0x8B, 0x76,
                  0x06, 0x8B, 0x14, 0xCD, number, 0x8B, 0x76, 0x0C, 0x89, 0x04, 0x8B,
                  0x76, 0x0A, 0x89, 0x1C, 0x8B,   0x76, 0x08, 0x89, 0x0C, 0x8B, 0x76,
                  0x06, 0x89, 0x14, 0x5F, 0x5E,   0x5D, 0xCA, 0x08, 0x00});
}

TEST_F(MachineCode, RunsTheGeneralRoutineWithItsPatchedNumber) {
    block().mouse.x = 639;
    block().mouse.y = 0;
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    call_machine_code(interrupt_routine(0x33), {&ax, &bx, &cx, &dx});
    EXPECT_EQ(cx, 639);
    EXPECT_EQ(dx, 0);
}

// The name becomes part of the test's name, so it must be unique and use letters, digits and
// underscores.
struct Refused {
    const char* name;
    std::string routine;
};

class MachineCodeRefusal : public HeadlessPc, public ::testing::WithParamInterface<Refused> {};

TEST_P(MachineCodeRefusal, StopsWithIllegalFunctionCall) {
    int16_t a = 1, b = 2, c = 3, d = 4;
    try {
        call_machine_code(GetParam().routine, {&a, &b, &c, &d});
        FAIL() << "the routine ran";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, error_exit_status(ErrorCode::illegal_function_call));
    }
}

// The cases fail at different stages. The mouse routine cut to 31 bytes ends right after its
// interrupt number, so it has no way to return. The endless loop jumps to itself, and nothing but
// a bound on the execution can stop it. The long one has F000h, that is 61440, bytes.
INSTANTIATE_TEST_SUITE_P(MachineCode, MachineCodeRefusal,
                         ::testing::Values(Refused{"dos_interrupt", interrupt_routine(0x21)},
                                           Refused{"unknown_opcode", bytes({0x55, 0xF4})},
                                           Refused{"runs_off_the_end", kMouseStub.substr(0, 31)},
                                           Refused{"empty", ""},
                                           Refused{"endless_loop", bytes({0xEB, 0xFE})},
                                           Refused{"too_long", std::string(0xF000, '\x90')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineCode, PassesAnyNumberOfArguments) {
    // mov bp, sp; mov bx, [bp+4]; mov ax, [bx]; mov bx, [bp+6]; mov [bx], ax; retf 4
    const std::string copy_second_to_first = bytes(
        {0x89, 0xE5, 0x8B, 0x5E, 0x04, 0x8B, 0x07, 0x8B, 0x5E, 0x06, 0x89, 0x07, 0xCA, 0x04, 0x00});
    // This routine does not save bp, so the far return address takes the four bytes at bp and the
    // arguments begin at bp + 4. They are pushed in order, which puts the second at bp + 4 and the
    // first at bp + 6. Its return drops 4 bytes, two for each address.
    int16_t first = 1, second = -300;
    call_machine_code(copy_second_to_first, {&first, &second});
    EXPECT_EQ(first, -300);
    EXPECT_EQ(second, -300);
}

} // namespace
