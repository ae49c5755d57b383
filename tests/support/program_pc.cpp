/*
 * Runs one program as a child process that works on the same machine block as the test. start
 * forks it with the machine's path and the drives in its environment. The input methods then
 * change the block, call notify_input and wait for idle, so a screen read afterwards shows the
 * program's answer. is_running reaps a child that ended by itself and keeps the status that
 * wait_exit decodes.
 */
#include "tests/support/program_pc.hpp"

#include "pc/charset.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string make_root() {
    std::string pattern = (fs::temp_directory_path() / "skavo-program-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a test directory");
    return pattern;
}

constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr int64_t kWaitLimit_ns = std::chrono::nanoseconds(kWaitLimit).count();

} // namespace

// root_ is declared before machine_, so the directory exists when the machine is created inside
// it.
ProgramPc::ProgramPc()
    : root_(make_root()), machine_(pc::Machine::create(root_ + "/machine", true)) {
    place_drives(root_);
}

ProgramPc::~ProgramPc() {
    if (child_ > 0 && is_running()) {
        // The negative pid reaches the whole process group made in start, so children of the
        // program that stayed in it end too. waitpid then reaps the program itself.
        kill(-child_, SIGKILL);
        waitpid(child_, &status_, 0);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string ProgramPc::built_program(std::string_view name) {
    return std::string(SKAVO_BIN_DIR) + "/" + std::string(name);
}

bool ProgramPc::start(const std::string& program, StartOptions options) {
    const std::string drives = "C=" + host_path('C') + ";A=" + host_path('A');
    const std::string errors = root_ + "/stderr.txt";
    const std::string directory = host_path('C', options.current_directory);
    const std::string name = options.name.empty() ? program : options.name;
    child_ = fork();
    if (child_ == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first.
        setpgid(0, 0);
        setenv("SKAVO_MACHINE", machine_.path().c_str(), 1);
        setenv("SKAVO_DRIVES", drives.c_str(), 1);
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
        if (options.file_size_limit > 0) {
            // A write past the limit then fails with EFBIG instead of a signal.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (chdir(directory.c_str()) != 0) _exit(127);
        if (!freopen(errors.c_str(), "w", stderr)) _exit(127);
        execl(program.c_str(), name.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stream buffers the child inherited from the test
        // process.
        _exit(127);
    }
    setpgid(child_, child_);
    // A program that ended at once is no failure here; the test looks at how.
    return wait_until_idle(program + " did not come to rest") || !is_running();
}

bool ProgramPc::is_running() {
    if (child_ <= 0) return false;
    // WNOHANG makes waitpid return 0 while the child runs and its pid once it has ended. child_
    // then becomes -1, so later calls return false without waiting again, and status_ keeps the
    // result.
    const pid_t done = waitpid(child_, &status_, WNOHANG);
    if (done == child_) child_ = -1;
    return done == 0;
}

std::optional<int> ProgramPc::wait_exit(double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(timeout_s * 1000));
    while (is_running()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop ended because is_running returned false, so status_ is filled in by now. A program
    // killed by signal 11 gives 128 + 11 = 139.
    if (!WIFEXITED(status_)) return 128 + WTERMSIG(status_);
    return WEXITSTATUS(status_);
}

bool ProgramPc::wait_idle() {
    return wait_until_idle("the program did not go idle");
}

bool ProgramPc::wait_until_idle(std::string_view what_failed) {
    // The callback ends the wait early when the program is gone. That returns false without a test
    // failure; only a timeout adds one.
    const pc::IdleWait end =
        pc::wait_until_idle(block(), kWaitLimit_ns, [this] { return !is_running(); });
    if (end == pc::IdleWait::timed_out) ADD_FAILURE() << what_failed;
    return end == pc::IdleWait::idle;
}

bool ProgramPc::wait_polls(uint64_t seen, uint64_t n) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    // Counts from the caller's earlier reading: with seen = 10 and n = 3 the wait lasts until the
    // counter reaches 13.
    while (block().counters.poll_count.load() - seen < n) {
        if (!is_running()) return false;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not poll";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void ProgramPc::move(int x, int y) {
    pc::set_position(block().mouse, x, y);
    pc::notify_input(block());
    wait_idle();
}

void ProgramPc::press(unsigned buttons) {
    block().mouse.buttons = uint16_t(buttons);
    pc::notify_input(block());
    wait_idle();
}

void ProgramPc::key(uint8_t character, uint8_t scan_code) {
    pc::push_key(block().keyboard, pc::Key{character, scan_code});
    pc::notify_input(block());
    wait_idle();
}

// As fast as the program takes them: a full buffer is waited out.
void ProgramPc::keys(std::string_view characters) {
    for (const char c : characters) {
        // push_key returns false while the buffer is full. Notifying the program lets it take keys
        // and make room; without the is_running check the loop would never end once the program
        // had.
        while (!pc::push_key(block().keyboard, pc::Key{uint8_t(c), 0})) {
            pc::notify_input(block());
            if (!is_running()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    pc::notify_input(block());
    wait_idle();
}

void ProgramPc::tick(uint64_t ticks) {
    block().clock.manual_ticks += ticks;
    pc::notify_input(block());
    wait_idle();
}

std::vector<uint8_t> ProgramPc::screen() {
    std::vector<uint8_t> colours(size_t(pc::kScreenWidth) * pc::kScreenHeight);
    // Stored row by row: pixel (2, 1) lands at index kScreenWidth + 2.
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            colours[size_t(y) * pc::kScreenWidth + size_t(x)] = uint8_t(pixel(x, y));
    return colours;
}

std::string ProgramPc::text_row(int row) {
    return pc::text_row(block().video, row);
}

std::string ProgramPc::error_output() const {
    // start redirects the program's stderr into this file and empties it each time.
    std::ifstream in(root_ + "/stderr.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
