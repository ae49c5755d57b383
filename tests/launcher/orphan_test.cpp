// No program of a PC outlives the process that started it, and the machine
// file of a launcher killed outright is known for what it is.
#include "tests/support/scenario.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every live process whose environment names this machine file: all programs
// of the PC have it. A process that has ended and waits to be reaped has no
// environment left, so it does not count.
std::vector<pid_t> processes_of(const std::string& machine) {
    const std::string entry = "SKAVO_MACHINE=" + machine;
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = slurp(e.path() / "environ");
        std::istringstream in(environment);
        for (std::string var; std::getline(in, var, '\0');)
            if (var == entry) found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

bool is_alive(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

// Polls until what holds, or the time is up; true when it held.
template <class F> bool within(double seconds, F&& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (what()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
