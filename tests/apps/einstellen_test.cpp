// The saver settings program as a process: the list from system\bilds.dat,
// the choice and the idle time, and the settings file it writes for the desktop.
#include "tests/support/program_pc.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr int chosen_colour = 1;
constexpr int row_x = 390;
int row_y(int row) {
    return 104 + 22 * row + 8;
}

class Einstellen : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void fresh() {
        machine.emplace();
        pc().write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
        pc().write_file('C', "SKAVO/system/bilds.dat",
                        "sterne\r\nFUNKEN\r\nsterne\r\n\r\nfunken\r\nPLAKAT\r\n");
        pc().write_file('C', "SKAVO/system/bilds.sys", settings);
        for (const char* name : {"sterne", "FUNKEN", "PLAKAT"})
            pc().write_file('C', std::string("SKAVO/bilds/") + name + "/" + name + ".exe", "saver");
    }
    ProgramPc& pc() { return *machine; }
    bool start() {
        pc::set_position(pc().block().mouse, 600, 20);
        return pc().start(ProgramPc::built_program("einstellen"));
    }
    void click(int x, int y, unsigned button = 1) {
        pc().move(x, y);
        pc().press(button);
        pc().press(0);
    }
    std::string bilds_sys() { return pc().read_file('C', "SKAVO/system/bilds.sys"); }
    int message_pixels() {
        int red = 0;
        for (int y = 316; y <= 332; ++y)
            for (int x = 150; x < 490; ++x) red += pc().pixel(x, y) == 4;
        return red;
    }

    // Pixels of colour c in the text of list row `row`.
    int row_pixels(int row, int c) {
        int n = 0;
        for (int y = row_y(row) - 7; y <= row_y(row) + 8; ++y)
            for (int x = 152; x < 398; ++x) n += pc().pixel(x, y) == c;
        return n;
    }

    const std::string settings = "60\r\nsterne\r\n";
    std::optional<ProgramPc> machine;
};

TEST_F(Einstellen, ListsEachSaverOnceAndWritesTheChoice) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(pc().is_running()) << pc().error_output();
    // sterne, FUNKEN, PLAKAT: repeated and empty lines are not listed again.
    EXPECT_EQ(pc().pixel(row_x, row_y(0)), chosen_colour) << "the current saver is not chosen";
    EXPECT_EQ(pc().pixel(row_x, row_y(1)), 15);
    EXPECT_EQ(pc().pixel(row_x, row_y(2)), 15);
    int letters = 0;
    for (int x = 152; x < 250; ++x) letters += pc().pixel(x, row_y(3)) == 0;
    EXPECT_EQ(letters, 0) << "a fourth name is listed";

    click(300, row_y(2));
    EXPECT_EQ(pc().pixel(row_x, row_y(2)), chosen_colour);
    EXPECT_EQ(pc().pixel(row_x, row_y(0)), 15);
    pc().keys("\b\b45");
    click(225, 360); // OK
    EXPECT_EQ(pc().wait_exit(), 0);
    EXPECT_EQ(bilds_sys(), "45\r\nPLAKAT\r\n");
    EXPECT_EQ(pc().entries('C', "SKAVO/system").size(), 2u) << "a temporary file was left";
}

TEST_F(Einstellen, IdleTimeMustBeFrom1To32767) {
    struct Case {
        std::string typed; // after the 60 shown
        std::string written;
    };
    const Case cases[] = {
        {"\b\b0\r", ""},          {"\b\b\r", ""},      {"\b\b32768\r", ""}, {"999999\r", ""},
        {"\b\b32767\r", "32767"}, {"\b\b0001\r", "1"}, {"\r", "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fresh();
        ASSERT_TRUE(start());
        pc().keys(c.typed);
        if (c.written.empty()) {
            EXPECT_TRUE(pc().is_running());
            EXPECT_GT(message_pixels(), 0) << "no word of what is wrong";
            EXPECT_EQ(bilds_sys(), settings);
        } else {
            EXPECT_EQ(pc().wait_exit(), 0);
            EXPECT_EQ(bilds_sys(), c.written + "\r\nsterne\r\n");
        }
    }
}

TEST_F(Einstellen, LeavingWithoutOkChangesNothing) {
    struct Case {
        const char* what;
        int x, y;
        unsigned button;
        uint8_t key;
    };
    for (const Case& c : {Case{"Abbruch", 405, 360, 1, 0}, Case{"right button", 300, 250, 2, 0},
                          Case{"Esc", 0, 0, 0, 27}}) {
        SCOPED_TRACE(c.what);
        fresh();
        ASSERT_TRUE(start());
        click(300, row_y(1));
        pc().keys("\b5");
        if (c.key)
            pc().key(c.key);
        else
            click(c.x, c.y, c.button);
        EXPECT_EQ(pc().wait_exit(), 0);
        EXPECT_EQ(bilds_sys(), settings);
    }
}

TEST_F(Einstellen, WithoutAChoiceNothingIsWritten) {
    pc().write_file('C', "SKAVO/system/bilds.sys", "60\r\nweg\r\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(pc().pixel(row_x, row_y(0)), 15);
    pc().key('\r');
    EXPECT_TRUE(pc().is_running());
    EXPECT_GT(message_pixels(), 0);
    EXPECT_EQ(bilds_sys(), "60\r\nweg\r\n");
}

// The timer would start nothing for a saver whose program is gone: it is
// listed as missing and cannot be chosen.
TEST_F(Einstellen, ASaverWithoutItsProgramIsShownMissingAndRefused) {
    std::filesystem::remove(pc().host_path('C', "SKAVO/bilds/PLAKAT/PLAKAT.exe"));
    ASSERT_TRUE(start());
    EXPECT_EQ(row_pixels(1, 8), 0) << "FUNKEN is there";
    EXPECT_GT(row_pixels(2, 8), 0) << "PLAKAT is not shown as missing";
    click(300, row_y(2));
    EXPECT_EQ(pc().pixel(row_x, row_y(2)), 15) << "the missing one was chosen";
    EXPECT_EQ(pc().pixel(row_x, row_y(0)), chosen_colour);
    EXPECT_GT(message_pixels(), 0) << "no word of why";
    click(300, row_y(1));
    EXPECT_EQ(message_pixels(), 0);
    pc().key('\r');
    EXPECT_EQ(pc().wait_exit(), 0);
    EXPECT_EQ(bilds_sys(), "60\r\nFUNKEN\r\n");

    // The current saver's program gone: it stays marked, and OK says why.
    fresh();
    std::filesystem::remove(pc().host_path('C', "SKAVO/bilds/sterne/sterne.exe"));
    ASSERT_TRUE(start());
    EXPECT_EQ(pc().pixel(row_x, row_y(0)), chosen_colour);
    pc().key('\r');
    EXPECT_TRUE(pc().is_running());
    EXPECT_GT(message_pixels(), 0);
    EXPECT_EQ(bilds_sys(), settings);
}

TEST_F(Einstellen, BeforeTheFirstInstallationItSaysSo) {
    std::filesystem::remove(pc().host_path('C', "SKAVO/system/bilds.dat"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(pc().is_running()) << "it ended at once: " << pc().error_output();
    EXPECT_GT(message_pixels(), 0) << "no word that there is none";
    pc().key('\r');
    EXPECT_TRUE(pc().is_running());
    EXPECT_EQ(bilds_sys(), settings);
    pc().key(27);
    EXPECT_EQ(pc().wait_exit(), 0);
    EXPECT_EQ(bilds_sys(), settings);
}

} // namespace
