#include "tests/command/command_pc.hpp"

#include "services/dos_engine.hpp"

#include "pc/charset.hpp"
#include "pc/exec.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr int64_t kIdleTimeout_ns = 10'000'000'000;
}

CommandPc::CommandPc()
    : machine_(pc::Machine::create(fs::path(host_path('C', "")).parent_path() / "machine", true)) {
    const std::string c = host_path('C', ""), a = host_path('A', "");
    setenv("SKAVO_MACHINE", machine_.path().c_str(), 1);
    setenv("SKAVO_DRIVES", ("C=" + c + ";A=" + a).c_str(), 1);
    setenv("COMSPEC", "C:\\COMMAND.COM", 1);
    setenv("SKAVO_PATH", "C:\\;C:\\SKAVO", 1);
    link('C', "COMMAND.COM", SKAVO_BIN_DIR "/command");
    fs::current_path(c);
    setenv("PWD", c.c_str(), 1);
}

CommandPc::~CommandPc() {
    if (started_ > 0) {
        kill(started_, SIGKILL);
        pc::wait_program(started_);
    }
    services::end_engine(); // a DOS program's engine outlives the interpreter that started it
    unlink(machine_.path().c_str());
}

std::string CommandPc::test_program(std::string_view name) {
    return SKAVO_TEST_PROGRAM_DIR "/" + std::string(name);
}

void CommandPc::link(char drive, std::string_view relative, const std::string& program) const {
    const fs::path at = host_path(drive, relative);
    fs::create_directories(at.parent_path());
    fs::create_symlink(program, at);
}

int CommandPc::run(std::string_view line, std::string_view cd) {
    const std::string here = fs::current_path().string();
    if (!cd.empty()) fs::current_path(host_path('C', cd));
    const pid_t pid =
        pc::spawn_program(SKAVO_BIN_DIR "/command", {"C:\\COMMAND.COM", "/C", std::string(line)})
            .pid;
    fs::current_path(here);
    EXPECT_GT(pid, 0);
    return pid > 0 ? pc::wait_program(pid) : -1;
}

void CommandPc::start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"C:\\COMMAND.COM"};
    argv.insert(argv.end(), args.begin(), args.end());
    started_ = pc::spawn_program(SKAVO_BIN_DIR "/command", argv).pid;
    ASSERT_GT(started_, 0);
}

int CommandPc::finish() {
    const int status = pc::wait_program(started_);
    started_ = -1;
    return status;
}

int CommandPc::finish_within(int64_t timeout_ns) {
    const int64_t deadline = pc::monotonic_ns() + timeout_ns;
    int status = 0;
    while (waitpid(started_, &status, WNOHANG) == 0) {
        if (pc::monotonic_ns() > deadline) {
            kill(started_, SIGKILL);
            pc::wait_program(started_);
            started_ = -1;
            return -1;
        }
        usleep(1000);
    }
    started_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long CommandPc::resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(started_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

void CommandPc::type(std::string_view text) {
    for (const char c : text) {
        while (!pc::push_key(shared().keyboard, pc::Key{uint8_t(c), 0})) usleep(1000);
        pc::notify_input(shared());
    }
}

void CommandPc::press_key(uint8_t scan_code) {
    while (!pc::push_key(shared().keyboard, pc::Key{0, scan_code})) usleep(1000);
    pc::notify_input(shared());
}

void CommandPc::wait_idle() {
    ASSERT_EQ(pc::wait_until_idle(shared(), kIdleTimeout_ns), pc::IdleWait::idle)
        << "the interpreter does not go idle";
}

std::vector<std::string> CommandPc::screen() {
    std::vector<std::string> rows;
    for (int row = 1; row <= pc::kTextRows; ++row)
        rows.push_back(pc::text_row(shared().video, row));
    return rows;
}

bool CommandPc::shows(std::string_view line) {
    for (const std::string& row : screen())
        if (row == line) return true;
    return false;
}

std::string CommandPc::screen_text() {
    std::string out;
    for (const std::string& row : screen()) out += row + "\n";
    return out;
}
