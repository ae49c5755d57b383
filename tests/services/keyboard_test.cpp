#include "services/services.hpp"
#include "tests/support/headless.hpp"

namespace {

class Keyboard : public HeadlessPc {
  protected:
    void press(uint8_t character, uint8_t scan) {
        ASSERT_TRUE(pc::push_key(block().keyboard, {character, scan}));
        pc::notify_input(block());
    }
};

TEST_F(Keyboard, KeysAsText) {
    EXPECT_EQ(read_key(), "");
    press(13, 0x1C);
    press('a', 0x1E);
    press(0, 0x48); // up arrow
    press(27, 0x01);
    EXPECT_EQ(read_key(), "\r");
    EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(read_key(), std::string("\0\x48", 2));
    EXPECT_EQ(read_key(), "\x1b");
    EXPECT_EQ(read_key(), "");
}

TEST_F(Keyboard, ARunOfIdlePollsSleepsAndAnyInputEndsIt) {
    auto& c = block().counters;
    EXPECT_EQ(read_key(), ""); // the first poll has nothing to compare with
    for (int i = 1; i < services::kUnchangedPollsBeforeSleep; ++i) EXPECT_EQ(read_key(), "");
    EXPECT_EQ(c.poll_count, uint64_t(services::kUnchangedPollsBeforeSleep));
    EXPECT_EQ(c.idle_polls, 0u); // a short run of polls stays awake
    EXPECT_EQ(read_key(), "");
    EXPECT_EQ(c.idle_polls, 1u);
    EXPECT_EQ(read_key(), ""); // and the run goes on sleeping
    EXPECT_EQ(c.idle_polls, 2u);
    pc::notify_input(block()); // a mouse move, say
    EXPECT_EQ(read_key(), "");
    EXPECT_EQ(c.idle_polls, 2u);
    press('x', 0x2D);
    EXPECT_EQ(read_key(), "x"); // found at once
    EXPECT_EQ(c.idle_polls, 2u);
    // Two keys typed before a poll: the second is found at once too.
    press('1', 0x02);
    press('2', 0x03);
    EXPECT_EQ(read_key(), "1");
    EXPECT_EQ(read_key(), "2");
    EXPECT_EQ(c.idle_polls, 2u);
    for (int i = 0; i < services::kUnchangedPollsBeforeSleep; ++i) EXPECT_EQ(read_key(), "");
    EXPECT_EQ(c.idle_polls, 3u); // then nothing new, and the program is at rest again
}

TEST_F(Keyboard, AProgramThatDrawsBetweenPollsNeverSleeps) {
    for (int frame = 0; frame < 3 * services::kUnchangedPollsBeforeSleep; ++frame) {
        fill_box(0, 0, 10, 10, int16_t(frame % 16));
        EXPECT_EQ(read_key(), "");
    }
    EXPECT_EQ(block().counters.idle_polls, 0u);
    // Once it stops drawing it comes to rest as any program does.
    for (int i = 0; i < services::kUnchangedPollsBeforeSleep; ++i) read_key();
    EXPECT_EQ(block().counters.idle_polls, 1u);
}

// A button drawn pressed again at every mouse reading while it is held is no
// animation: the screen stays as it is, and the program comes to rest.
TEST_F(Keyboard, AProgramDrawingTheSamePictureAgainComesToRest) {
    int polls = 0;
    while (block().counters.idle_polls == 0 && polls < 4 * services::kUnchangedPollsBeforeSleep) {
        fill_box(0, 0, 10, 10, 14);
        read_key();
        ++polls;
    }
    EXPECT_EQ(block().counters.idle_polls, 1u);
    EXPECT_LE(polls, 2 * services::kUnchangedPollsBeforeSleep + 1);
}

TEST_F(Keyboard, AManualTickWakesTheTimerOfASleepingPoll) {
    static int runs;
    runs = 0;
    set_timer_event(1, [] { ++runs; });
    timer_on();
    read_key();
    block().clock.manual_ticks += 18;
    pc::notify_input(block()); // what the remote control's tick does
    read_key();                // not idle: the generation moved
    EXPECT_EQ(block().counters.idle_polls, 0u);
    read_key(); // the step of this call delivers
    EXPECT_EQ(runs, 1);
}

} // namespace
