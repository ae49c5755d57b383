#include "tests/shell/desktop_scenario.hpp"

#include "pc/charset.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path program_path(const std::string& name) {
    return fs::path(SKAVO_BIN_DIR) / name;
}
fs::path test_program_path(const std::string& name) {
    return fs::path(SKAVO_TEST_PROGRAM_DIR) / name;
}

DesktopScenario::DesktopScenario() {
    std::string pattern = (fs::temp_directory_path() / "skavo-desk-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "c");
    // The command interpreter, as the launcher installs it.
    if (fs::exists(program_path("command"))) link_program("COMMAND.COM", program_path("command"));
}

DesktopScenario::~DesktopScenario() {
    // deskmain and whatever it started run in a process group of their own.
    if (child_ > 0 && is_running()) {
        kill(-child_, SIGKILL);
        waitpid(child_, &status_, 0);
    }
    machine_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path DesktopScenario::c_path(const std::string& relative) const {
    return root_ / "c" / relative;
}

void DesktopScenario::install(const std::string& fixture) {
    fs::copy(fs::path(SKAVO_SOURCE_DIR) / "tests/data/desktop" / fixture, root_ / "c",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void DesktopScenario::write_text(const std::string& relative,
                                 const std::vector<std::string>& lines) {
    fs::create_directories(c_path(relative).parent_path());
    std::ofstream out(c_path(relative), std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
}

std::string DesktopScenario::read_host_file(const std::string& relative) const {
    std::ifstream in(c_path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> DesktopScenario::read_lines(const std::string& relative) const {
    const std::string text = read_host_file(relative);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

void DesktopScenario::link_program(const std::string& relative, const fs::path& program) {
    fs::create_directories(c_path(relative).parent_path());
    fs::remove(c_path(relative));
    fs::create_symlink(program, c_path(relative));
}

void DesktopScenario::boot(const std::string& shell) {
    const fs::path machine_file = root_ / "machine";
    machine_.emplace(pc::Machine::create(machine_file.string(), true));
    const std::string drives = "C=" + (root_ / "c").string();
    const std::string program = program_path(shell).string();
    const fs::path current = root_ / "c" / current_dir_;
    const std::string errors = (root_ / "stderr.txt").string();
    child_ = fork();
    if (child_ == 0) {
        setpgid(0, 0);
        setenv("SKAVO_MACHINE", machine_file.c_str(), 1);
        setenv("SKAVO_DRIVES", drives.c_str(), 1);
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
        if (chdir(current.c_str()) != 0) _exit(127);
        if (!freopen(errors.c_str(), "w", stderr)) _exit(127);
        execl(program.c_str(), shell.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(child_, child_);
    wait_idle();
}

bool DesktopScenario::is_running() {
    if (child_ <= 0) return false;
    const pid_t done = waitpid(child_, &status_, WNOHANG);
    if (done == child_) child_ = -1;
    return done == 0;
}

// A poll that began before the last input may not have seen it; the ones
// after it were made with the input handled. A program at rest sleeps in its
// poll until input comes: a nudge when the count stands still wakes it.
bool DesktopScenario::wait_idle() {
    const uint64_t start = block().counters.poll_count.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint64_t last = start;
    auto moved_at = std::chrono::steady_clock::now();
    while (block().counters.poll_count.load() < start + 4) {
        if (!is_running()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) {
            ADD_FAILURE() << "deskmain did not poll the mouse again";
            return false;
        }
        if (const uint64_t polls = block().counters.poll_count.load(); polls != last) {
            last = polls;
            moved_at = now;
        } else if (now - moved_at > std::chrono::milliseconds(2)) {
            pc::notify_input(block());
            moved_at = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::optional<int> DesktopScenario::wait_exit(double timeout_seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(timeout_seconds * 1000));
    while (is_running()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WIFEXITED(status_)) return 128 + WTERMSIG(status_);
    return WEXITSTATUS(status_);
}

void DesktopScenario::move(int x, int y) {
    block().mouse.x = static_cast<int16_t>(x);
    block().mouse.y = static_cast<int16_t>(y);
    pc::notify_input(block());
    wait_idle();
}

void DesktopScenario::press(bool left, bool right) {
    block().mouse.buttons = static_cast<uint16_t>((left ? 1 : 0) | (right ? 2 : 0));
    pc::notify_input(block());
    wait_idle();
}

void DesktopScenario::click_left(int x, int y) {
    move(x, y);
    press(true, false);
    press(false, false);
}

void DesktopScenario::tick(uint64_t ticks) {
    block().clock.manual_ticks += ticks;
    pc::notify_input(block());
    wait_idle();
}

void DesktopScenario::type_keys(const std::string& keys) {
    for (const char c : keys) type_at_once(std::string(1, c));
}

void DesktopScenario::type_at_once(const std::string& keys) {
    for (const char c : keys) {
        const uint8_t scan = c == '\r' ? 0x1C : c == '\b' ? 0x0E : 0;
        ASSERT_TRUE(pc::push_key(block().keyboard, {uint8_t(c), scan}));
    }
    pc::notify_input(block());
    wait_idle();
}

std::vector<uint8_t> DesktopScenario::screen() {
    std::vector<uint8_t> colours(pc::kScreenWidth * pc::kScreenHeight);
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            colours[y * pc::kScreenWidth + x] = static_cast<uint8_t>(pixel(x, y));
    return colours;
}

std::string DesktopScenario::text_row(int row) {
    std::string text;
    for (int column = 1; column <= pc::kTextColumns; ++column)
        text += static_cast<char>(pc::read_cell(block().video, row, column).value_or('?'));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string DesktopScenario::error_output() const {
    std::ifstream in(root_ / "stderr.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
