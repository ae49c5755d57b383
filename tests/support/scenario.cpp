/*
 * Runs the launcher as a child process on a temporary directory and steers it through further
 * child processes, one "skavo ctl" run for each command. boot() has to succeed before the input
 * and screen methods are of use, because they reach the PC through the machine file the launcher
 * creates. Those methods go through ctl() to run(), which hands back status, stdout and stderr as
 * a Result. The launcher's pid and exit status are shared state: whichever call reaps the process
 * stores its status and sets the pid to -1, so later calls answer from memory.
 */
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kBootTimeout_s = 20;
constexpr double kShutdownTimeout_s = 10;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// argv with stdout and stderr into files, and the environment with settings
// added ("NAME=value"); the pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
            const std::vector<std::string>& settings = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting on the test's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Opened for appending without truncation, so text from an earlier run stays in the file;
    // run() removes its output file first for that reason. When both streams name one file,
    // descriptor 2 becomes a duplicate of 1, and the two share one open file instead of writing
    // over each other.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err == out)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    // These arrays only borrow pointers into argv, settings and environ, so the strings must stay
    // unchanged until posix_spawn has returned. Both arrays must end in a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    // Settings go ahead of the inherited variables, so a lookup that takes the first match finds
    // them even when the caller's environment has the same name.
    for (const std::string& v : settings) environment.push_back(const_cast<char*>(v.c_str()));
    for (char** v = environ; *v; ++v) environment.push_back(*v);
    environment.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself and does not search the PATH, so argv[0] must be
    // a usable path.
    const int e =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    return e == 0 ? pid : -1;
}

// Folds a raw wait status into one number, as shells do: exit(3) gives 3, an end by SIGKILL (9)
// gives 128 + 9 = 137. Ended processes thus give 0 or more, which leaves -1 free for "no status".
int status_of(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// The status of pid once it ends within timeout_s; -1 if it does not.
int wait_with_timeout(pid_t pid, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    for (;;) {
        int raw = 0;
        // With WNOHANG the call returns 0 while the child still runs. A return of pid also reaps
        // it, so the caller must not wait for or signal that pid afterwards.
        const pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) return status_of(raw);
        if (r < 0 && errno != EINTR) return -1;
        // Tested after waitpid, so a timeout of 0 still gets one look at the child.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

Scenario::Scenario(Options options) : options_(std::move(options)) {
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real
    // directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "skavo-scenario-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scenario directory");
    root_ = pattern;
    // The default drives lie below root_/data because boot() passes that directory as
    // XDG_DATA_HOME.
    place_drives(options_.uses_default_drives ? root_ + "/data/skavo" : root_);
    machine_ = root_ + "/machine";
    log_ = root_ + "/launcher.log";
}

Scenario::~Scenario() {
    // The launcher has to end before its drives and machine file are deleted under it.
    if (is_running()) shutdown();
    std::error_code ec;
    // The error_code form ignores a failed removal instead of throwing out of the destructor.
    fs::remove_all(root_, ec);
}

void Scenario::link_program(char drive, std::string_view relative,
                            const std::string& program) const {
    const fs::path at = host_path(drive, relative);
    fs::create_directories(at.parent_path());
    std::error_code ec;
    // create_symlink fails on an existing name, so an earlier file or link makes way first.
    // Removing a link leaves its target alone. An error here is passed over, since create_symlink
    // throws if the name is still taken.
    fs::remove(at, ec);
    fs::create_symlink(program, at);
}

std::string Scenario::test_program(std::string_view name) {
    return SKAVO_TEST_PROGRAM_DIR "/" + std::string(name);
}

std::string Scenario::built_program(std::string_view name) {
    return SKAVO_BIN_DIR "/" + std::string(name);
}

// Comes up in two stages, each with its own limit of kBootTimeout_s: first the machine file has to
// appear, then ctl has to report the programs idle. A failure in either adds a test failure and
// returns false but leaves a started launcher running, for shutdown() or the destructor to end.
bool Scenario::boot(std::string_view start_command) {
    std::vector<std::string> argv{built_program("skavo")};
    if (options_.is_headless) argv.push_back("--headless");
    if (options_.is_manual_clock) argv.push_back("--manual-clock");
    argv.push_back("--machine");
    argv.push_back(machine_);
    if (!options_.uses_default_drives)
        for (const std::string& s : {std::string("--drive"), "C=" + host_path('C'),
                                     std::string("--drive"), "A=" + host_path('A')})
            argv.push_back(s);
    // Extra options must precede the "--" that introduces the start command.
    argv.insert(argv.end(), options_.launcher_args.begin(), options_.launcher_args.end());
    if (!start_command.empty()) {
        argv.push_back("--");
        argv.emplace_back(start_command);
    }
    std::vector<std::string> settings;
    if (options_.uses_default_drives) settings.push_back("XDG_DATA_HOME=" + root_ + "/data");
    launcher_ = spawn(argv, log_, log_, settings);
    if (launcher_ < 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kBootTimeout_s);
    // ctl is given this file's path, so it is not called before the file exists. is_running() in
    // the loop notices a launcher that died early and ends the wait at once rather than after 20
    // seconds.
    while (!fs::exists(machine_)) {
        if (!is_running() || std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the launcher did not create its machine file:\n" << launcher_output();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The cast to int makes the argument "20"; to_string on the double would write "20.000000".
    const Result r = ctl({"wait", "--idle", "--timeout", std::to_string(int(kBootTimeout_s))});
    if (r.status != 0) {
        ADD_FAILURE() << "the PC did not come up: " << r.err << "\n" << launcher_output();
        return false;
    }
    return true;
}

// Not a pure query: the call that finds the launcher ended also reaps it and keeps its status.
// Clearing the pid then prevents a later wait or kill from hitting an unrelated process that got
// the same number.
bool Scenario::is_running() {
    if (launcher_ < 0) return false;
    int raw = 0;
    if (waitpid(launcher_, &raw, WNOHANG) == launcher_) {
        exit_status_ = status_of(raw);
        launcher_ = -1;
        return false;
    }
    return true;
}

int Scenario::wait_for_exit(double timeout_s) {
    // Repeated calls after the end return the remembered status, which is -1 if nothing was ever
    // started.
    if (launcher_ < 0) return exit_status_;
    const int status = wait_with_timeout(launcher_, timeout_s);
    // On a timeout the pid stays set, which shutdown() relies on to kill the launcher.
    if (status >= 0) {
        exit_status_ = status;
        launcher_ = -1;
    }
    return status;
}

int Scenario::shutdown() {
    if (!is_running()) return exit_status_;
    // The result of ctl is not looked at, because only the end of the launcher decides whether
    // switching off worked.
    ctl({"off"});
    if (wait_for_exit(kShutdownTimeout_s) >= 0) return exit_status_;
    ADD_FAILURE() << "the launcher did not end when switched off:\n" << launcher_output();
    kill(launcher_, SIGKILL);
    // Reaps the killed process, so exit_status_ normally becomes 137 while this call itself
    // returns -1.
    wait_for_exit(kShutdownTimeout_s);
    return -1;
}

std::string Scenario::launcher_output() const {
    return slurp(log_);
}

Scenario::Result Scenario::ctl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{built_program("skavo"), "ctl", "--machine", machine_};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

Scenario::Result Scenario::run(const std::vector<std::string>& argv) const {
    // The same two files serve every run, so each run replaces the output of the one before.
    const std::string out = root_ + "/run.out", err = root_ + "/run.err";
    std::error_code ec;
    fs::remove(out, ec);
    Result r;
    const pid_t pid = spawn(argv, out, err);
    // A program that could not be started gives the default Result: status -1 and empty output.
    if (pid < 0) return r;
    int raw = 0;
    // Blocks without a time limit; only a wait interrupted by a signal is repeated.
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    r.status = status_of(raw);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

Scenario::Result Scenario::ctl(std::initializer_list<std::string_view> args) const {
    return ctl(std::vector<std::string>(args.begin(), args.end()));
}

namespace {
// EXPECT rather than ASSERT, so the test carries on after a failed command and the caller still
// gets its return value.
void expect_ok(const Scenario::Result& r, std::string_view what) {
    EXPECT_EQ(r.status, 0) << "skavo ctl " << what << ": " << r.err;
}
} // namespace

void Scenario::type(std::string_view text) const {
    expect_ok(ctl({"type", text}), "type");
}
void Scenario::key(std::string_view name) const {
    expect_ok(ctl({"key", name}), "key");
}

void Scenario::type_line(std::string_view line) const {
    // An empty line sends Enter alone.
    if (!line.empty()) type(line);
    key("Enter");
    wait_idle();
}

void Scenario::wait_idle() const {
    expect_ok(ctl({"wait", "--idle"}), "wait --idle");
}

void Scenario::click(int x, int y, std::string_view button) const {
    expect_ok(ctl({"click", std::to_string(x), std::to_string(y), button}), "click");
}

int Scenario::pixel(int x, int y) const {
    const Result r = ctl({"pixel", std::to_string(x), std::to_string(y)});
    expect_ok(r, "pixel");
    // A failed command gives -1, so it cannot pass for colour 0.
    return r.status == 0 ? std::atoi(r.out.c_str()) : -1;
}

std::vector<std::string> Scenario::text() const {
    const Result r = ctl({"text"});
    expect_ok(r, "text");
    std::vector<std::string> rows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// Fetches the screen anew on each call, so two checks in a row may see different moments. The
// whole row must match, trailing blanks included.
bool Scenario::shows(std::string_view row) const {
    for (const std::string& r : text())
        if (r == row) return true;
    return false;
}

bool Scenario::shows_part(std::string_view part) const {
    for (const std::string& r : text())
        if (r.find(part) != std::string::npos) return true;
    return false;
}

std::string Scenario::screen() const {
    // Skips expect_ok, so using the screen in a failure message adds no second failure.
    return ctl({"text"}).out;
}

bool Scenario::wait_for_text(std::string_view part, double timeout_s) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    // Looks at least once, even with a timeout of 0.
    do {
        if (shows_part(part)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
