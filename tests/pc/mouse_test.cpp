// The window's guard against a double click's second press landing in the
// program its first press started.
#include "pc/mouse.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Event {
    bool is_press;
    uint16_t button;
    uint64_t ms;
    uint32_t programs_started;
    bool is_taken;
};

TEST(DoubleClickGuard, HoldsBackOnlyAPressSoonAfterOneThatStartedAProgram) {
    const struct {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"a double click where nothing starts",
         {{true, 1, 0, 5, true}, {false, 1, 80, 5, true}, {true, 1, 150, 5, true}}},
        {"a double click whose first press started a program",
         {{true, 1, 0, 5, true},
          {false, 1, 80, 5, true},
          {true, 1, 150, 7, false},
          {false, 1, 230, 7, false}}},
        {"a third press is still within the first's time",
         {{true, 1, 0, 5, true}, {true, 1, 150, 6, false}, {true, 1, 390, 6, false}}},
        {"a press after the double-click time",
         {{true, 1, 0, 5, true}, {true, 1, 400, 6, true}, {false, 1, 450, 6, true}}},
        {"the right button as the left",
         {{true, 2, 0, 5, true}, {true, 2, 100, 6, false}, {false, 2, 150, 6, false}}},
        {"a press held back leaves the other button's release alone",
         {{true, 1, 0, 5, true}, {true, 2, 100, 6, false}, {false, 1, 120, 6, true}}},
        {"the program's own later click, then a quick one after it",
         {{true, 1, 0, 5, true}, {true, 1, 1000, 6, true}, {true, 1, 1100, 6, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::DoubleClickGuard guard(400);
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            const bool taken = e.is_press ? guard.takes_press(e.button, e.ms, e.programs_started)
                                          : guard.takes_release(e.button);
            EXPECT_EQ(taken, e.is_taken) << "event " << i;
        }
    }
}

} // namespace
