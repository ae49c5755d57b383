// Lines, files and batches that would exhaust the interpreter: each ends with
// the interpreter's own message, never by a signal, and without growing.
#include "tests/command/command_pc.hpp"

#include "pc/keyboard.hpp"
#include "services/services.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Limits : public CommandPc {
  protected:
    // "COMMAND /C" with the line given as words, so that a line longer than
    // one host argument may hold still reaches the interpreter.
    int run_words(const std::vector<std::string>& words) {
        std::vector<std::string> args{"/C"};
        args.insert(args.end(), words.begin(), words.end());
        start(args);
        return finish();
    }
    void press_break() {
        pc::push_break(shared().keyboard);
        pc::notify_input(shared());
    }
    void press_ctrl_c() { type("\x03"); }
};

constexpr int64_t kEnd_ns = 10'000'000'000; // far more than any case here takes
constexpr long kBoundKib = 200 * 1024;      // the interpreter's memory, sanitizers and all
constexpr int kBreakStatus = 130;

std::vector<std::string> repeated(const std::vector<std::string>& words, int times,
                                  const std::vector<std::string>& tail) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), words.begin(), words.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST_F(Limits, DeepNestingOnOneLineIsRefused) {
    struct Case {
        std::vector<std::string> words;
        int times;
    };
    const Case cases[] = {
        {{"IF", "1==1"}, 20000},
        {{"CALL"}, 30000},
        {{"IF", "NOT", "EXIST", "X", "CALL"}, 20000},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(run_words(repeated(c.words, c.times, {"ECHO", "nie"})), 1) << c.words[0];
        EXPECT_TRUE(shows("Nicht genug Speicher")) << c.words[0] << "\n" << screen_text();
        EXPECT_FALSE(shows("nie")) << screen_text();
    }
    // Nesting a line of ordinary length can hold still runs.
    clear_screen();
    EXPECT_EQ(run_words(repeated({"IF", "1==1", "CALL"}, 8, {"ECHO", "ja"})), 0);
    EXPECT_TRUE(shows("ja")) << screen_text();
}

TEST_F(Limits, CtrlCAndCtrlBreakEndARunawayBatchWhenAnsweredJ) {
    write_host_file('C', "LOOP.BAT", "@ECHO OFF\r\n:A\r\nGOTO A\r\n");
    for (const bool is_ctrl_break : {false, true}) {
        clear_screen();
        start({"/C", "LOOP"});
        usleep(50'000);
        is_ctrl_break ? press_break() : press_ctrl_c();
        wait_idle(); // asking
        EXPECT_TRUE(shows("^C")) << screen_text();
        EXPECT_TRUE(shows("Stapelverarbeitung abbrechen (J/N)?")) << screen_text();
        type("xn"); // only J or N answer; N goes on with the batch
        usleep(50'000);
        EXPECT_TRUE(shows("Stapelverarbeitung abbrechen (J/N)? n")) << screen_text();
        is_ctrl_break ? press_break() : press_ctrl_c();
        wait_idle();
        type("J");
        EXPECT_EQ(finish_within(kEnd_ns), kBreakStatus) << is_ctrl_break;
    }
}

TEST_F(Limits, CtrlCAtThePromptDropsTheLine) {
    start();
    wait_idle();
    type("DIR");
    press_ctrl_c();
    wait_idle();
    EXPECT_EQ(screen()[0], "C:\\>DIR^C") << screen_text();
    EXPECT_EQ(screen()[1], "C:\\>") << screen_text();
    type("EXIT\r");
    EXPECT_EQ(finish_within(kEnd_ns), 0);
}

TEST_F(Limits, InterpretersStartedWithoutEndStopAtADepth) {
    write_host_file('C', "R.BAT", "COMMAND /C R\r\n");
    start({"/C", "R"});
    EXPECT_NE(finish_within(kEnd_ns), -1);
    EXPECT_TRUE(shows("Nicht genug Speicher")) << screen_text();
}

TEST_F(Limits, OneAnswerEndsEveryInterpreterOfARunawayBatch) {
    // Each interpreter starts two more: without an end for all, a break
    // would end one of them and the rest would go on.
    write_host_file('C', "R.BAT", "@ECHO OFF\r\nCOMMAND /C R\r\nCOMMAND /C R\r\n");
    start({"/C", "R"});
    usleep(100'000);
    press_break();
    wait_idle();
    EXPECT_TRUE(shows("Stapelverarbeitung abbrechen (J/N)?")) << screen_text();
    type("j");
    EXPECT_EQ(finish_within(kEnd_ns), kBreakStatus);
}

TEST_F(Limits, EndlessFilesAreReadInBoundedPiecesUntilABreak) {
    struct Case {
        const char* name;
        const char* target;
        const char* line;
        int status;
    };
    const Case cases[] = {
        {"Z.TXT", "/dev/zero", "TYPE Z.TXT", 1},
        {"R.TXT", "/dev/urandom", "TYPE R.TXT", 0}, // ends at its first Ctrl+Z
        {"Z.BAT", "/dev/zero", "Z", kBreakStatus},  // one endless line
    };
    for (const Case& c : cases) {
        link('C', c.name, c.target);
        clear_screen();
        start({"/C", c.line});
        usleep(300'000);
        EXPECT_LT(resident_kib(), kBoundKib) << c.line;
        if (c.status != 0) press_break();
        if (c.status == kBreakStatus) {
            wait_idle();
            type("J");
        }
        EXPECT_EQ(finish_within(kEnd_ns), c.status) << c.line;
    }
}

TEST_F(Limits, ABatchLineKeepsItsFirst127Characters) {
    write_host_file('C', "LANG.BAT",
                    "@ECHO OFF\r\nECHO " + std::string(200, 'x') + "\r\nECHO weiter\r\n");
    EXPECT_EQ(run("LANG"), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], std::string(80, 'x'));
    EXPECT_EQ(rows[1], std::string(127 - 5 - 80, 'x'));
    EXPECT_EQ(rows[2], "weiter");
}

TEST_F(Limits, TypeShowsALongLineAsOne) {
    // Longer than TYPE holds at once, and a whole number of rows.
    write_host_file('C', "LANG.TXT", std::string(80 * 70, 'a') + "\r\nEnde\r\n");
    EXPECT_EQ(run("TYPE LANG.TXT"), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[27], std::string(80, 'a')) << screen_text();
    EXPECT_EQ(rows[28], "Ende") << screen_text();
}

} // namespace
