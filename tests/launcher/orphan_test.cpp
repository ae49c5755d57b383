// No program of a PC outlives the process that started it, and the machine
// file of a launcher killed outright is known for what it is.
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool is_alive(pid_t pid) {
    const std::string fields = pc::process_fields(pid);
    return !fields.empty() && fields[0] != 'Z' && fields[0] != 'X';
}

constexpr double kEveryProgramEnds_s = 1; // after the process that started them

void add_sleeper(const Scenario& pc, const char* name, const char* before = "") {
    pc.write_file('C', name, std::string("#!/bin/sh\n") + before + "exec sleep 30\n");
    fs::permissions(pc.host_path('C', name), fs::perms::owner_all);
}

TEST(Orphans, KillingTheLauncherEndsEveryProgramOfItsPc) {
    Scenario pc;
    add_sleeper(pc, "SCHLAF.COM");
    ASSERT_TRUE(pc.boot());
    pc.type("SCHLAF");
    pc.key("Enter");
    // The interpreter and the program it runs.
    ASSERT_TRUE(within(10, [&] { return processes_of(pc.machine_path()).size() >= 2; }));
    ASSERT_EQ(kill(pc.launcher_pid(), SIGKILL), 0);
    EXPECT_EQ(pc.wait_for_exit(), 128 + SIGKILL);
    EXPECT_TRUE(
        within(kEveryProgramEnds_s, [&] { return processes_of(pc.machine_path()).empty(); }))
        << processes_of(pc.machine_path()).size() << " still running";

    // The file stays behind, and the remote control says whose it was.
    ASSERT_TRUE(fs::exists(pc.machine_path()));
    const Scenario::Result off = pc.ctl({"off"});
    EXPECT_EQ(off.status, 1);
    EXPECT_NE(off.err.find("is gone"), std::string::npos) << off.err;
    EXPECT_EQ(pc.ctl({"text"}).status, 1);

    // A new launcher on the same file takes it over.
    ASSERT_TRUE(pc.boot());
    EXPECT_NE(pc.launcher_output().find("replacing"), std::string::npos) << pc.launcher_output();
    EXPECT_EQ(pc.text()[0], "C:\\>");
    EXPECT_EQ(pc.shutdown(), 0);
    EXPECT_FALSE(fs::exists(pc.machine_path()));
}

TEST(Orphans, KillingAnInterpreterEndsTheProgramItRuns) {
    Scenario pc;
    pc.link_program('C', "RUN.EXE", Scenario::test_program("prog_run"));
    add_sleeper(pc, "SCHLAF.COM", "echo $PPID $$ > PIDS.TMP\n");
    ASSERT_TRUE(pc.boot());
    pc.type("RUN SCHLAF");
    pc.key("Enter");
    // RUN's interpreter, and the program that one runs.
    pid_t middle = 0, program = 0;
    ASSERT_TRUE(within(10, [&] {
        std::istringstream in(pc.read_file('C', "PIDS.TMP"));
        return bool(in >> middle >> program);
    }));
    ASSERT_TRUE(is_alive(program));
    ASSERT_EQ(kill(middle, SIGKILL), 0);
    EXPECT_TRUE(within(kEveryProgramEnds_s, [&] { return !is_alive(program); }));
    // The program that ran the command goes on, as after any command.
    EXPECT_TRUE(pc.wait_for_text("zurueck")) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0);
}

// A pid alone could name a new process that got the old one's number.
TEST(Orphans, ALauncherIsKnownByItsStartTimeNotByItsPidAlone) {
    Scenario pc;
    pc::Machine machine = pc::Machine::create(pc.machine_path(), true); // this test launches it
    EXPECT_EQ(pc.ctl({"pointer"}).status, 0);
    machine.block().launcher.start_time += 1;
    const Scenario::Result r = pc.ctl({"pointer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is gone"), std::string::npos) << r.err;
    machine.block().launcher.start_time -= 1;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    machine.block().launcher.pid = child; // ended and reaped
    EXPECT_EQ(pc.ctl({"pointer"}).status, 1);
    unlink(pc.machine_path().c_str());
}

} // namespace
