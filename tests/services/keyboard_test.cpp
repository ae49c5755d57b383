#include "pc/charset.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <cstdlib>

namespace {

using Keyboard = HeadlessPc;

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

namespace {

// Standard input and output redirected to host files, as the interpreter
// redirects them; each redirection ends with the stream as it was.
TEST_F(Keyboard, RedirectedInputIsTheFilesBytesThenTheKeyboard) {
    write_host_file('C', "IN.TXT", std::string("ab\r\nc\nd\0e\r", 10));
    write_host_file('C', "INNER.TXT", "x");
    std::vector<std::string> keys;
    {
        const TextRedirection in(std::nullopt, host_path('C', "IN.TXT"));
        EXPECT_EQ(read_key(), "a");
        {
            // An inner redirection reads its own file; the outer goes on where it was.
            const TextRedirection inner(std::nullopt, host_path('C', "INNER.TXT"));
            EXPECT_EQ(std::getenv(kTextInputSetting), host_path('C', "INNER.TXT"));
            EXPECT_EQ(read_key(), "x");
        }
        for (std::string key = read_key(); !key.empty(); key = read_key()) keys.push_back(key);
        press('k', 0x25); // the keyboard's key comes after the file's end
        EXPECT_EQ(read_key(), "k");
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "\r", "c", "\r", "d", "e", "\r"}));
    EXPECT_EQ(std::getenv(kTextInputSetting), nullptr);
}

TEST_F(Keyboard, RedirectedOutputIsAppendedWithDosLineEnds) {
    write_host_file('C', "OUT.TXT", "alt\r\n");
    {
        const TextRedirection out(host_path('C', "OUT.TXT"), std::nullopt);
        print_text("eins ");
        print_line("\x81"); // code page 437 bytes as they are
        print_number(-5, true);
        {
            const TextRedirection screen(std::string(), std::nullopt);
            print_line("auf dem Schirm");
        }
        print_line("zwei");
        EXPECT_EQ(text_output_error(), 0);
    }
    EXPECT_EQ(read_host_file('C', "OUT.TXT"), "alt\r\neins \x81\r\n-5 \r\nzwei\r\n");
    EXPECT_EQ(pc::text_row(block().video, 1), "auf dem Schirm");
}

} // namespace
