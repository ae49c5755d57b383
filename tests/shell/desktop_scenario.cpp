#include "tests/shell/desktop_scenario.hpp"

#include "pc/mouse.hpp"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

fs::path program_path(const std::string& name) {
    return ProgramPc::built_program(name);
}
fs::path test_program_path(const std::string& name) {
    return fs::path(SKAVO_TEST_PROGRAM_DIR) / name;
}

DesktopScenario::DesktopScenario() {
    // The command interpreter, as the launcher installs it.
    if (fs::exists(program_path("command"))) link_program("COMMAND.COM", program_path("command"));
}

fs::path DesktopScenario::c_path(const std::string& relative) const {
    return host_path('C', relative);
}

void DesktopScenario::install(const std::string& fixture) {
    fs::copy(fs::path(SKAVO_SOURCE_DIR) / "tests/data/desktop" / fixture, host_path('C'),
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
    StartOptions options;
    options.current_directory = current_dir_;
    options.name = shell;
    start(built_program(shell), options);
}

void DesktopScenario::press(bool left, bool right) {
    press((left ? 1u : 0u) | (right ? 2u : 0u));
}

void DesktopScenario::click_left(int x, int y) {
    move(x, y);
    press(true, false);
    press(false, false);
}

void DesktopScenario::tap(int x, int y, unsigned buttons) {
    move(x, y);
    pc::set_buttons(block().mouse, uint16_t(buttons));
    pc::set_buttons(block().mouse, 0);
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
