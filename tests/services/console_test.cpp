#include "pc/keyboard.hpp"
#include "services/console.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <chrono>
#include <thread>

namespace {

using Console = HeadlessPc;

TEST_F(Console, TheCursorIsWhereTheNextPrintPutsItsText) {
    open_screen();
    set_text_cursor(5, 7);
    EXPECT_EQ(services::text_cursor().row, 5);
    EXPECT_EQ(services::text_cursor().column, 7);
    print_text("abc");
    EXPECT_EQ(services::text_cursor().column, 10);
    print_line("");
    EXPECT_EQ(services::text_cursor().row, 6);
    EXPECT_EQ(services::text_cursor().column, 1);
}

TEST_F(Console, BreakKeysAsReadKeyGivesThem) {
    const struct {
        std::string key;
        bool is_break;
    } cases[] = {
        {"\x03", true},                 // Ctrl+C
        {std::string("\0\0", 2), true}, // Ctrl+Break
        {"c", false},
        {std::string("\0\x2E", 2), false}, // Alt+C
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(services::is_break_key(c.key), c.is_break) << c.key.size();
}

TEST_F(Console, ABreakIsTakenWithTheKeysTypedBeforeIt) {
    EXPECT_FALSE(services::take_break());
    press('a', 0x1E);
    pc::push_break(block().keyboard);
    press('b', 0x30);
    EXPECT_TRUE(services::take_break());
    EXPECT_FALSE(services::take_break());
    EXPECT_EQ(read_key(), "b");
}

TEST_F(Console, AWaitEndsWithAKeyOrWhenThePcIsSwitchedOff) {
    press('x', 0x2D);
    std::string key;
    EXPECT_TRUE(services::wait_for_key(key));
    EXPECT_EQ(key, "x");

    // A key that comes while the wait rests ends it.
    std::thread hand([&] {
        while (block().counters.idle_polls.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        press('y', 0x15);
    });
    EXPECT_TRUE(services::wait_for_key(key));
    hand.join();
    EXPECT_EQ(key, "y");

    EXPECT_TRUE(services::is_powered());
    block().is_powered = 0;
    EXPECT_FALSE(services::is_powered());
    EXPECT_FALSE(services::wait_for_key(key));
}

} // namespace
