// No program of a PC outlives the process that started it, and the machine
// file of a launcher killed outright is known for what it is.
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sched.h>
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

// Whether this system lets a process make a user and PID namespace of its own,
// as the launcher does for its PC.
bool has_pid_namespaces() {
    const pid_t child = fork();
    if (child == 0) _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0 ? 0 : 1);
    int raw = 0;
    return child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// Processes running "sleep SECONDS", by their exact command line.
std::vector<pid_t> sleeping(const std::string& seconds) {
    const std::string wanted = "sleep" + std::string(1, '\0') + seconds + '\0';
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::ostringstream line;
        line << in.rdbuf();
        if (line.str() == wanted && is_alive(pid_t(std::stol(name))))
            found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

// A program's own children that left it: one in a session of its own, one a
// background job. Neither is the launcher's child or in the PC's process group.
TEST(Orphans, KillingTheLauncherEndsWhatProgramsStartedInTheBackground) {
    if (!has_pid_namespaces()) GTEST_SKIP() << "no PID namespaces here: see docs/architecture.md";
    Scenario pc;
    // Unique to this run, so that no other sleep is taken for one of ours.
    const std::string alone = "1000." + std::to_string(getpid());
    const std::string job = "1001." + std::to_string(getpid());
    pc.write_file('C', "WEG.COM",
                  "#!/bin/sh\nsetsid sleep " + alone + " &\nsleep " + job +
                      " &\necho los > LOS.TXT\nexec sleep 30\n");
    fs::permissions(pc.host_path('C', "WEG.COM"), fs::perms::owner_all);
    ASSERT_TRUE(pc.boot());
    pc.type("WEG");
    pc.key("Enter");
    ASSERT_TRUE(within(10, [&] {
        return sleeping(alone).size() == 1 && sleeping(job).size() == 1;
    })) << pc.screen();
    ASSERT_EQ(kill(pc.launcher_pid(), SIGKILL), 0);
    EXPECT_EQ(pc.wait_for_exit(), 128 + SIGKILL);
    const bool is_all_gone = within(1, [&] {
        return sleeping(alone).empty() && sleeping(job).empty() &&
               processes_of(pc.machine_path()).empty();
    });
    EXPECT_TRUE(is_all_gone) << sleeping(alone).size() << " + " << sleeping(job).size() << " + "
                             << processes_of(pc.machine_path()).size() << " still running";
    for (const std::string& seconds : {alone, job})
        for (const pid_t left : sleeping(seconds)) kill(left, SIGKILL);
    fs::remove(pc.machine_path());
}

TEST(Orphans, KillingAnInterpreterEndsTheProgramItRuns) {
    Scenario pc;
    pc.link_program('C', "RUN.EXE", Scenario::test_program("prog_run"));
    // The pids as the host's /proc gives them: inside its PC the script has others.
    add_sleeper(pc, "SCHLAF.COM",
                "read -r me name state parent rest < /proc/self/stat\n"
                "echo $parent $me > PIDS.TMP\n");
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
