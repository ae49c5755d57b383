#include "pc/int33.hpp"
#include "services/mouse.hpp"
#include "tests/support/headless.hpp"

#include <vector>

namespace {

pc::DriverRegisters call(pc::MachineBlock& b, uint16_t function, uint16_t bx = 0, uint16_t cx = 0,
                         uint16_t dx = 0) {
    pc::DriverRegisters r{function, bx, cx, dx};
    pc::int33(b, r);
    return r;
}

using Driver = HeadlessPc;

TEST_F(Driver, ReadGivesButtonsAndPosition) {
    block().mouse.x = 17;
    block().mouse.y = 479;
    block().mouse.buttons = 3;
    const auto r = call(block(), 3, 0xAAAA, 0xBBBB, 0xCCCC);
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(r.bx, 3);
    EXPECT_EQ(r.cx, 17);
    EXPECT_EQ(r.dx, 479);
}

TEST_F(Driver, ResetHidesKeepsPositionAndSaysInstalled) {
    block().mouse.is_shown = 1;
    block().mouse.x = 100;
    block().mouse.y = 200;
    const auto r = call(block(), 0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(block().mouse.is_shown, 0);
    EXPECT_EQ(block().mouse.x, 100);
    EXPECT_EQ(block().mouse.y, 200);
}

TEST_F(Driver, ShowAndHideAreAFlagNotACounter) {
    call(block(), 1);
    call(block(), 1);
    EXPECT_EQ(block().mouse.is_shown, 1);
    call(block(), 2);
    EXPECT_EQ(block().mouse.is_shown, 0);
    call(block(), 2);
    call(block(), 2);
    call(block(), 1);
    EXPECT_EQ(block().mouse.is_shown, 1);
}

TEST_F(Driver, OnlyAVisibilityChangeRedrawsTheOverlay) {
    const uint32_t before = block().counters.video_generation;
    call(block(), 2); // already hidden
    call(block(), 3);
    EXPECT_EQ(block().counters.video_generation, before);
    call(block(), 1);
    EXPECT_EQ(block().counters.video_generation, before + 1);
}

TEST_F(Driver, TextPointerAndUnknownFunctionsChangeNothing) {
    block().mouse.is_shown = 1;
    for (uint16_t function : {10, 4, 7, 0x24, 0xFFFF}) {
        const auto r = call(block(), function, 0x1111, 0xFFFF, 0xFF00);
        EXPECT_EQ(r.ax, function);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0xFFFF);
        EXPECT_EQ(r.dx, 0xFF00);
    }
    EXPECT_EQ(block().mouse.is_shown, 1);
}

// The desktop shows the pointer; the saver resets and hides it and ends; the
// desktop hides, restores its picture and shows: the pointer must be back.
TEST_F(Driver, OneShowAfterASaverBringsThePointerBack) {
    call(block(), 1);
    call(block(), 2); // the shell hides before it runs the saver
    call(block(), 0);
    call(block(), 10, 0, 0xFFFF, 0xFF00);
    call(block(), 2);
    call(block(), 2); // the shell, after the saver has ended
    call(block(), 1);
    EXPECT_EQ(block().mouse.is_shown, 1);
}

// The host's buttons change between two reads of a program: what each read
// then gives. A press is reported however soon it was let go, and only once.
TEST_F(Driver, APressIsSeenByTheNextReadOnce) {
    struct Case {
        const char* what;
        std::vector<uint16_t> changes; // the buttons, one change after the other
        std::vector<uint16_t> reads;   // function 3's BX, read after the changes
    };
    const Case cases[] = {
        {"held", {1}, {1, 1}},
        {"a tap", {1, 0}, {1, 0}},
        {"a tap of each", {1, 0, 2, 0}, {3, 0}},
        {"right held, left tapped", {2, 3, 2}, {3, 2}},
        {"nothing", {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::set_buttons(block().mouse, 0);
        call(block(), 3);
        for (const uint16_t buttons : c.changes) pc::set_buttons(block().mouse, buttons);
        for (const uint16_t expected : c.reads) EXPECT_EQ(call(block(), 3).bx, expected);
    }
    // A press seen while held is not seen again after its release.
    pc::set_buttons(block().mouse, 1);
    EXPECT_EQ(call(block(), 3).bx, 1);
    pc::set_buttons(block().mouse, 0);
    EXPECT_EQ(call(block(), 3).bx, 0);
    // The driver's reset drops a press no program has read.
    pc::set_buttons(block().mouse, 1);
    pc::set_buttons(block().mouse, 0);
    call(block(), 0);
    EXPECT_EQ(call(block(), 3).bx, 0);
}

TEST(MousePosition, ClampedToTheScreen) {
    pc::Mouse m{};
    pc::set_position(m, -5, 900);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 479);
    pc::set_position(m, 700, -1);
    EXPECT_EQ(m.x, 639);
    EXPECT_EQ(m.y, 0);
}

using MouseCall = HeadlessPc;

TEST_F(MouseCall, BuildsTheStubFromItsByteList) {
    int16_t function = 1, buttons = 0, x = 0, y = 0, left = 5, right = 5;
    mouse_call(function, buttons, x, y, left, right, 1);
    ASSERT_EQ(mouse_stub.size(), 57u);
    EXPECT_EQ(uint8_t(mouse_stub[0]), 0x55);
    EXPECT_EQ(uint8_t(mouse_stub[29]), 0xCD);
    EXPECT_EQ(uint8_t(mouse_stub[30]), 0x33);
    EXPECT_EQ(mouse_stub.substr(53), std::string("\x5D\xCA\x08\x00", 4));
    EXPECT_EQ(block().mouse.is_shown, 1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    // A second build request finds the list used up and keeps the routine.
    const std::string built = mouse_stub;
    function = 2;
    mouse_call(function, buttons, x, y, left, right, 1);
    EXPECT_EQ(mouse_stub, built);
    EXPECT_EQ(block().mouse.is_shown, 0);
}

TEST_F(MouseCall, WithoutABuildThereIsNoRoutineToRun) {
    const std::string built = mouse_stub;
    mouse_stub.clear(); // as at the start of a run
    int16_t function = 1, buttons = 0, x = 0, y = 0, left = 0, right = 0;
    const int status = stop_status([&] { mouse_call(function, buttons, x, y, left, right, 0); });
    mouse_stub = built;
    EXPECT_EQ(status, error_exit_status(ErrorCode::illegal_function_call));
    EXPECT_EQ(block().mouse.is_shown, 0);
}

struct Held {
    uint16_t buttons;
    int16_t left_down;
    int16_t right_down;
};

class MouseCallButtons : public HeadlessPc, public ::testing::WithParamInterface<Held> {};

TEST_P(MouseCallButtons, FlagsFollowTheReturnedBits) {
    int16_t function = 1, buttons = 0, x = 0, y = 0, left = 0, right = 0;
    mouse_call(function, buttons, x, y, left, right, 1);
    block().mouse.buttons = GetParam().buttons;
    block().mouse.x = 639;
    block().mouse.y = 1;
    function = 3;
    left = right = 99;
    mouse_call(function, buttons, x, y, left, right, 0);
    EXPECT_EQ(function, 3);
    EXPECT_EQ(buttons, GetParam().buttons);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(left, GetParam().left_down);
    EXPECT_EQ(right, GetParam().right_down);
}

INSTANTIATE_TEST_SUITE_P(MouseCall, MouseCallButtons,
                         ::testing::Values(Held{0, 0, 0}, Held{1, -1, 0}, Held{2, 0, -1},
                                           Held{3, -1, -1}, Held{4, 0, 0}));

TEST_F(MouseCall, FlagsComeFromBxAlsoAfterShowAndHide) {
    int16_t function = 1, buttons = 3, x = 0, y = 0, left = 0, right = 0;
    mouse_call(function, buttons, x, y, left, right, 1);
    // Show leaves BX as it was passed in, so the flags follow that value.
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
}

} // namespace
