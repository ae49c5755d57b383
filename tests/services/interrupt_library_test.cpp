/*
 * Exercises a small machine code routine held in the global interrupt_stub and the mouse functions
 * built on it. load_interrupt_stub fills the buffer, interrupt_call writes the interrupt number
 * into it and runs it, and the registers come back through the reference arguments. The mouse
 * itself lives in the shared machine block, where the tests set position and buttons directly,
 * while mouse_poll_cells leaves its reading in mouse_cells as text cells. Loading has to come
 * before any interrupt_call; one test checks what happens otherwise. The waiting functions are
 * tested with a second thread that changes the mouse after a given number of polls.
 */
#include "services/interrupt_library.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <atomic>
#include <thread>

namespace {

class InterruptLibrary : public HeadlessPc {};

// The routine fills offsets 0 to 52 of a 100-byte buffer and the remaining 47 bytes stay zero.
// Byte 26 matters most: it holds 21h after loading and is the one interrupt_call overwrites.
TEST_F(InterruptLibrary, LoadsTheRoutineFromItsByteList) {
    load_interrupt_stub();
    ASSERT_EQ(interrupt_stub.size(), 100u);
    const std::string head("\x55\x8B\xEC\x56\x57\x8B\x76\x0C\x8B\x04", 10);
    EXPECT_EQ(interrupt_stub.substr(0, 10), head);
    EXPECT_EQ(uint8_t(interrupt_stub[25]), 0xCD);
    EXPECT_EQ(uint8_t(interrupt_stub[26]), 0x21);
    // The length is given because the text ends in a zero byte, which a plain C string would drop.
    EXPECT_EQ(interrupt_stub.substr(47, 6), std::string("\x5F\x5E\x5D\xCA\x08\x00", 6));
    // 53 bytes; the "#" that ends the list is not stored, nor anything after it.
    EXPECT_EQ(interrupt_stub.substr(53), std::string(47, '\0'));
}

// Function 3 reads the mouse: buttons arrive in bx, the position in cx and dx, and the returned ax
// is still 3. Function 0 then answers -1 and a button count of 2.
TEST_F(InterruptLibrary, CallPatchesTheInterruptNumber) {
    load_interrupt_stub();
    block().mouse.x = 200;
    block().mouse.y = 100;
    block().mouse.buttons = 1;
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    EXPECT_EQ(interrupt_call(0x33, ax, bx, cx, dx), 3);
    EXPECT_EQ(uint8_t(interrupt_stub[26]), 0x33);
    EXPECT_EQ(bx, 1);
    EXPECT_EQ(cx, 200);
    EXPECT_EQ(dx, 100);
    ax = 0;
    EXPECT_EQ(interrupt_call(0x33, ax, bx, cx, dx), -1); // reset: driver installed
    EXPECT_EQ(bx, 2);
}

TEST_F(InterruptLibrary, OnlyTheLowByteOfTheNumberIsPatchedIn) {
    load_interrupt_stub();
    load_interrupt_stub(); // reading starts at the first text again
    EXPECT_EQ(interrupt_stub.substr(53), std::string(47, '\0'));
    block().mouse.is_shown = 0;
    int16_t ax = 1, bx = 0, cx = 0, dx = 0;
    // 0133h does not fit into one byte, so 33h is what gets patched in. Function 1 shows the
    // pointer, and the flag going from 0 to 1 proves that the mouse interrupt really ran.
    interrupt_call(0x0133, ax, bx, cx, dx);
    EXPECT_EQ(uint8_t(interrupt_stub[26]), 0x33);
    EXPECT_EQ(block().mouse.is_shown, 1);
}

TEST_F(InterruptLibrary, OtherInterruptsAreRefused) {
    load_interrupt_stub();
    // With 4C00h in AX, DOS interrupt 21h would end the program with code 0. The test asks for the
    // exit status of the error instead, so a program ending by way of the interrupt would not
    // pass.
    int16_t ax = 0x4C00, bx = 0, cx = 0, dx = 0;
    try {
        interrupt_call(0x21, ax, bx, cx, dx);
        FAIL() << "interrupt 21h ran";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, error_exit_status(ErrorCode::illegal_function_call));
    }
}

TEST_F(InterruptLibrary, RefusesToRunBeforeTheRoutineIsLoaded) {
    open_screen();
    int16_t ax = 1, bx = 0, cx = 0, dx = 0;
    // This strip is the top 16 pixel rows over the full width. Taking it before the call shows
    // that something was drawn, and printing the expected text on a cleared screen afterwards
    // gives the pixels to compare with.
    const ScreenBlock before = grab_block(0, 0, 639, 15);
    bool has_ended = false;
    try {
        interrupt_call(0x33, ax, bx, cx, dx);
    } catch (const ProgramExit&) {
        has_ended = true;
    }
    EXPECT_TRUE(has_ended);
    EXPECT_EQ(block().mouse.is_shown, 0); // nothing ran
    // The message, as print_line draws it from the first row.
    const ScreenBlock shown = grab_block(0, 0, 639, 15);
    EXPECT_NE(shown.bytes, before.bytes);
    clear_screen();
    print_line("FEHLER: Maschinenprogramm nicht eingelesen! Abbruch!");
    EXPECT_EQ(grab_block(0, 0, 639, 15).bytes, shown.bytes);
}

// Zero hides with function 2, while 5 and -1 both show with function 1. The function number
// replaces the caller's flag, so after hiding it holds 2, and passing the same variable on
// unchanged would show the pointer.
TEST_F(InterruptLibrary, ShowHideSetsTheFlagToTheFunctionUsed) {
    load_interrupt_stub();
    int16_t flag = 5;
    mouse_show_hide(flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(block().mouse.is_shown, 1);
    flag = 0;
    mouse_show_hide(flag);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(block().mouse.is_shown, 0);
    flag = -1;
    mouse_show_hide(flag);
    EXPECT_EQ(flag, 1);
}

TEST_F(InterruptLibrary, ResetTextCursorHidesThePointer) {
    load_interrupt_stub();
    block().mouse.is_shown = 1;
    block().mouse.x = 33;
    mouse_reset_text_cursor();
    EXPECT_EQ(block().mouse.is_shown, 0);
    EXPECT_EQ(block().mouse.x, 33);
}

// A mouse position in pixels and the text cell, counted from 1, that it must be read as.
struct Cell {
    int16_t x, y;
    int16_t column, row;
};

class PollCells : public InterruptLibrary, public ::testing::WithParamInterface<Cell> {};

// A cell is pixel / 8 + 1, rounded with halves going to the even number: x = 4 gives 1.5 and
// becomes 2, y = 12 gives 2.5 and also becomes 2. The far corner 639, 479 gives 80.875 and 60.875,
// hence 81 and 61, one past the 80 columns and 60 rows of eight pixels, so users of mouse_cells
// must expect those values.
TEST_P(PollCells, RoundsHalvesToEven) {
    load_interrupt_stub();
    block().mouse.x = GetParam().x;
    block().mouse.y = GetParam().y;
    block().mouse.buttons = 2;
    mouse_poll_cells();
    EXPECT_EQ(mouse_cells.column, GetParam().column);
    EXPECT_EQ(mouse_cells.row, GetParam().row);
    EXPECT_EQ(mouse_cells.buttons, 2);
}

INSTANTIATE_TEST_SUITE_P(InterruptLibrary, PollCells,
                         ::testing::Values(Cell{639, 479, 81, 61}, Cell{4, 12, 2, 2},
                                           Cell{13, 3, 3, 1}, Cell{0, 0, 1, 1}, Cell{20, 28, 4, 4},
                                           Cell{36, 44, 6, 6}, Cell{5, 11, 2, 2}));

TEST_F(InterruptLibrary, WaitReleaseReturnsAtOnceWhenNoButtonIsDown) {
    load_interrupt_stub();
    block().mouse.buttons = 1; // not read yet: the shared value decides
    mouse_cells.buttons = 0;
    const uint64_t polls = block().counters.poll_count;
    mouse_wait_release();
    EXPECT_EQ(block().counters.poll_count, polls);
}

// Another hand changes the mouse once the program has polled a few times.
void after_polls(pc::MachineBlock& b, uint64_t polls, std::function<void()> change) {
    while (b.counters.poll_count.load() < polls) std::this_thread::yield();
    // The change comes before the notice, so a program woken by the notice already finds the new
    // state.
    change();
    pc::notify_input(b);
}

TEST_F(InterruptLibrary, WaitReleaseReadsUntilTheButtonsAreUp) {
    load_interrupt_stub();
    block().mouse.buttons = 1;
    // This first reading puts the pressed button into mouse_cells; without it mouse_wait_release
    // would see no button and return at once.
    mouse_poll_cells();
    const uint64_t start = block().counters.poll_count;
    std::thread hand(after_polls, std::ref(block()), start + 3, [&] { block().mouse.buttons = 0; });
    mouse_wait_release();
    hand.join();
    EXPECT_EQ(mouse_cells.buttons, 0);
    EXPECT_GE(block().counters.poll_count, start + 3);
}

TEST_F(InterruptLibrary, WaitChangeIgnoresMovesWithinTheCell) {
    load_interrupt_stub();
    block().mouse.x = 100; // column 13.5 -> 14
    block().mouse.y = 100;
    const uint64_t start = block().counters.poll_count;
    std::thread hand(after_polls, std::ref(block()), start + 3, [&] {
        block().mouse.x = 103; // 13.875 -> 14: the same cell
    });
    // If the move after three polls ended the wait, the buttons would still read 0. The two
    // threads may finish in either order, since 103 and 108 both round to column 14.
    std::thread hand2(after_polls, std::ref(block()), start + 6, [&] {
        block().mouse.x = 108; // 14.5 -> 14 still
        block().mouse.buttons = 2;
    });
    mouse_wait_change();
    hand.join();
    hand2.join();
    EXPECT_EQ(mouse_cells.column, 14);
    EXPECT_EQ(mouse_cells.buttons, 2);
    EXPECT_GE(block().counters.poll_count, start + 6);
}

// The desktop shows the pointer; the saver resets and hides it through its own
// library and ends; the desktop hides, restores and shows: the pointer is back.
TEST_F(InterruptLibrary, PointerComesBackAfterTheSaver) {
    int16_t function = 1, buttons = 0, x = 0, y = 0, left = 0, right = 0;
    mouse_call(function, buttons, x, y, left, right, 1);
    load_interrupt_stub();
    mouse_reset_text_cursor();
    int16_t flag = 0;
    mouse_show_hide(flag);
    function = 2;
    mouse_call(function, buttons, x, y, left, right, 0);
    function = 1;
    // The pointer has been hidden three times by now: by the reset, by flag 0 and by function 2.
    // One show must still bring it back, so is_shown has to be a plain flag and not a count of
    // hides.
    mouse_call(function, buttons, x, y, left, right, 0);
    EXPECT_EQ(block().mouse.is_shown, 1);
}

} // namespace
