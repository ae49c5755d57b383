/*
 * Checks that constructing a FreshProgram clears the global state an earlier program left, and
 * that a nested one restores the outer program's machine block and exit hook when it ends. A table
 * pairs an action that dirties some state with a test for the clean state, and one loop runs each
 * pair through two programs in turn on the same machine. Exit hooks that throw bring control back
 * to the test when a program stops with an error.
 */
#include "widgets/fresh_program.hpp"

#include "font/font.hpp"
#include "pc/machine.hpp"
#include "services/interrupt_library.hpp"
#include "services/mouse.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

struct Stopped {
    int status;
};
// An exit hook that leaves by exception, so error_stop() unwinds into the test instead of ending
// the process.
[[noreturn]] void throw_stopped(int status) {
    throw Stopped{status};
}
// A type of its own, so that EXPECT_THROW can tell which of the two hooks was called.
struct StoppedInner {};
[[noreturn]] void throw_stopped_inner(int) {
    throw StoppedInner{};
}

bool is_glyph_table_empty() {
    // Walks the whole table as one flat run of int16_t; the size in bytes divided by that of one
    // element gives the count.
    const int16_t* first = &glyph_table[0][0][0];
    return std::all_of(first, first + sizeof glyph_table / sizeof *first,
                       [](int16_t v) { return v == 0; });
}

// What one program leaves behind, and how the next one sees that it did not.
struct Leftover {
    const char* what;
    std::function<void()> leave;
    std::function<bool()> is_fresh;
};

// A fresh program with a clean screen and font, as every program starts.
void start_program() {
    open_screen();
    capture_font();
}

const Leftover kLeftovers[] = {
    {"interrupt routine", [] { load_interrupt_stub(); },
     [] { return interrupt_stub == std::string(100, '\0'); }},
    {"mouse cells",
     [] {
         load_interrupt_stub();
         mouse_poll_cells();
     },
     [] { return mouse_cells.buttons == 0 && mouse_cells.column == 0 && mouse_cells.row == 0; }},
    {"mouse routine",
     [] {
         int16_t function = 3, buttons = 0, x = 0, y = 0, left = 0, right = 0;
         mouse_call(function, buttons, x, y, left, right, 1);
     },
     [] { return mouse_stub.empty(); }},
    {"text pen",
     [] {
         text_pen.colour = 4;
         text_pen.style = TextPen::underline | TextPen::shadow;
         text_pen.cell_width = 3;
         draw_text_at(100, 200, "Hallo");
     },
     [] {
         // Compared with a newly built pen rather than with fixed numbers, so the case follows a
         // change of the defaults.
         const TextPen fresh;
         return text_pen.x == fresh.x && text_pen.y == fresh.y && text_pen.colour == fresh.colour &&
                text_pen.style == fresh.style && text_pen.cell_width == fresh.cell_width &&
                text_pen.shadow_colour == fresh.shadow_colour;
     }},
    {"glyph table", [] { start_program(); }, [] { return is_glyph_table_empty(); }},
    // A code without a slot of its own draws the glyph selected last: in a
    // fresh program none is, so it draws the empty glyph, one pixel wide.
    {"last glyph",
     [] {
         start_program();
         draw_text_at(0, 0, "W");
     },
     [] {
         // Preparing the screen and font again must not reset the last glyph: in the first program
         // "W" is still selected here, and the pen has to end up somewhere other than 1.
         start_program();
         draw_text_at(0, 0, "\x01");
         return text_pen.x == 1;
     }},
    {"stop reason", [] { error_stop(ErrorCode::disk_full, "C:\\VOLL.TXT"); },
     [] {
         return services::last_stop_reason().detail.empty() &&
                services::last_stop_reason().code == services::StopReason{}.code;
     }},
};

TEST(FreshProgram, NothingOfOneProgramReachesTheNext) {
    pc::Machine machine = pc::Machine::in_memory(true);
    for (const Leftover& l : kLeftovers) {
        {
            // Its scope ends before the second program is built, so the two follow each other and
            // do not nest.
            const FreshProgram program(machine.block(), throw_stopped);
            // The stop-reason case leaves through the throwing hook; what it recorded has to
            // survive the catch for the check below.
            try {
                l.leave();
            } catch (const Stopped&) {
            }
            // Guards against an empty proof: if the action changed nothing, the check in the
            // second program would pass without any clearing.
            ASSERT_FALSE(l.is_fresh()) << l.what << ": the case leaves nothing to find";
        }
        const FreshProgram program(machine.block(), throw_stopped);
        EXPECT_TRUE(l.is_fresh()) << l.what;
    }
}

TEST(FreshProgram, AnInnerProgramGivesBackTheBlockAndExitHookBeforeIt) {
    pc::Machine outer_machine = pc::Machine::in_memory(true);
    pc::Machine inner_machine = pc::Machine::in_memory(true);
    const FreshProgram outer(outer_machine.block(), throw_stopped);
    {
        // Lives only in this block, so its destructor has run before the last two checks look for
        // the outer block and hook.
        const FreshProgram inner(inner_machine.block(), throw_stopped_inner);
        EXPECT_EQ(&services::machine(), &inner_machine.block());
        EXPECT_THROW(error_stop(ErrorCode::disk_full, "inner"), StoppedInner);
    }
    EXPECT_EQ(&services::machine(), &outer_machine.block());
    EXPECT_THROW(error_stop(ErrorCode::disk_full, "outer"), Stopped);
}

} // namespace
