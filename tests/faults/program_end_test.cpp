// A program or saver started by the desktop that crashes, is killed outright
// or never ends: the desktop comes back as it was, and switching the PC off
// ends every process of it, whatever the program does.
#include "tests/faults/fault_pc.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

enum class Started { by_icon, as_saver };

struct Ending {
    const char* name;
    Started started;
    const char* program;
    bool is_killed; // by the test, with SIGKILL, once it has drawn
};

void PrintTo(const Ending& e, std::ostream* out) {
    *out << e.name;
}

class ProgramEnding : public ::testing::TestWithParam<Ending> {};

// A program from an icon that ended by a signal leaves the interpreter's word
// for it on the screen until a key; a saver's end just brings the desktop back.
void answer_message(const Scenario& pc, const Ending& e) {
    if (e.started != Started::by_icon) return;
    const std::string signal = e.is_killed ? "9" : "11";
    EXPECT_TRUE(pc.shows_part("Programm abgebrochen (Signal " + signal + ")")) << pc.screen();
    EXPECT_TRUE(pc.shows_part("Weiter: Taste oder Klick")) << pc.screen();
    pc.key("Enter");
    pc.wait_idle();
}

// Starts the program the way the case says: a click on its icon, or the idle
// time run out for the saver.
void start(const Scenario& pc, const Ending& e) {
    if (e.started == Started::by_icon)
        pc.click(kIcon1X, kIcon1Y);
    else
        ASSERT_EQ(pc.ctl({"tick", std::to_string(kSaverTicks)}).status, 0);
}

TEST_P(ProgramEnding, TheDesktopComesBackAsItWas) {
    const Ending& e = GetParam();
    Scenario pc;
    install_desktop(pc, e.started == Started::by_icon ? e.program : "desk_record",
                    e.started == Started::as_saver ? e.program : "desk_saver");
    ASSERT_TRUE(pc.boot("DESKMAIN"));
    const std::vector<uint32_t> desktop = screen_of(pc);
    ASSERT_FALSE(desktop.empty());
    start(pc, e);
    if (e.is_killed) {
        const pid_t program = pid_in(pc, "HANG.TXT");
        ASSERT_GT(program, 0) << pc.screen();
        pc.wait_idle();
        EXPECT_NE(screen_of(pc), desktop) << "the program did not draw";
        ASSERT_EQ(kill(program, SIGKILL), 0);
    }
    pc.wait_idle();
    if (!e.is_killed) {
        EXPECT_EQ(pc.read_file('C', "CRASH.TXT"), "crash\r\n");
    }
    answer_message(pc, e);
    EXPECT_EQ(screen_of(pc), desktop) << pc.screen();
    EXPECT_TRUE(pc.ctl({"pointer"}).out.ends_with(" shown\n"));

    // It goes on: the saver comes again after the whole idle time, an icon
    // runs its program again.
    fs::remove(pc.host_path('C', "HANG.TXT"));
    start(pc, e);
    if (e.is_killed) {
        const pid_t again = pid_in(pc, "HANG.TXT");
        ASSERT_GT(again, 0);
        ASSERT_EQ(kill(again, SIGKILL), 0);
    } else {
        pc.wait_idle();
        EXPECT_EQ(pc.read_file('C', "CRASH.TXT"), "crash\r\ncrash\r\n");
    }
    pc.wait_idle();
    answer_message(pc, e);
    EXPECT_EQ(screen_of(pc), desktop);
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramEnding,
    ::testing::Values(Ending{"ProgramCrashes", Started::by_icon, "prog_crash", false},
                      Ending{"ProgramIsKilled", Started::by_icon, "prog_hang", true},
                      Ending{"SaverCrashes", Started::as_saver, "prog_crash", false},
                      Ending{"SaverIsKilled", Started::as_saver, "prog_hang", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwitchOff {
    const char* name;
    Started started;
    bool is_signal; // SIGTERM to the launcher, as the host does; else ctl off
};

void PrintTo(const SwitchOff& s, std::ostream* out) {
    *out << s.name;
}

class NeverEnding : public ::testing::TestWithParam<SwitchOff> {};

// The program ignores SIGTERM: what is still there after the grace is killed.
TEST_P(NeverEnding, SwitchingOffEndsEveryProcessAndRemovesTheMachineFile) {
    const SwitchOff& s = GetParam();
    Scenario pc;
    install_desktop(pc, "prog_hang", "prog_hang");
    ASSERT_TRUE(pc.boot("DESKMAIN"));
    start(pc, Ending{"", s.started, "", true});
    const pid_t program = pid_in(pc, "HANG.TXT");
    ASSERT_GT(program, 0) << pc.screen();
    // The interpreter, the desktop, the interpreter it runs the program with, the program.
    ASSERT_GE(processes_of(pc.machine_path()).size(), 4u);
    if (s.is_signal) {
        ASSERT_EQ(kill(pc.launcher_pid(), SIGTERM), 0);
        EXPECT_EQ(pc.wait_for_exit(), 0) << pc.launcher_output();
    } else {
        EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
    }
    EXPECT_TRUE(processes_of(pc.machine_path()).empty());
    EXPECT_FALSE(fs::exists(pc.machine_path()));
}

INSTANTIATE_TEST_SUITE_P(, NeverEnding,
                         ::testing::Values(SwitchOff{"ProgramCtlOff", Started::by_icon, false},
                                           SwitchOff{"SaverCtlOff", Started::as_saver, false},
                                           SwitchOff{"ProgramTerminated", Started::by_icon, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that went off into a session of its own, its parent gone: it is
// still the PC's and ends with it.
TEST(NeverEndingStray, EndsWhenThePcIsSwitchedOff) {
    Scenario pc;
    pc.write_file('C', "WEG.COM",
                  "#!/bin/sh\nsetsid sh -c 'read -r me rest < /proc/self/stat; echo $me > WEG.PID; "
                  "exec sleep 30' &\nexit 0\n");
    fs::permissions(pc.host_path('C', "WEG.COM"), fs::perms::owner_all);
    ASSERT_TRUE(pc.boot());
    pc.type_line("WEG");
    const pid_t stray = pid_in(pc, "WEG.PID", 10, "\n");
    ASSERT_GT(stray, 0) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0);
    const bool is_gone = within(1, [&] { return processes_of(pc.machine_path()).empty(); });
    EXPECT_TRUE(is_gone);
    if (!is_gone) kill(stray, SIGKILL);
}

} // namespace
