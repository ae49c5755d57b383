// A virtual PC with deskmain running on it as a process, over a fixture
// installation copied into a fresh C:. The test plays the mouse and the clock
// through the machine block and reads the screen from it.
#pragma once
#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class DesktopScenario : public ::testing::Test {
  protected:
    DesktopScenario();
    ~DesktopScenario() override;

    // Files on C:, given relative to its root with forward slashes; text is
    // written with CR LF line ends.
    std::filesystem::path c_path(const std::string& relative) const;
    void install(const std::string& fixture); // tests/data/desktop/<fixture>
    void write_text(const std::string& relative, const std::vector<std::string>& lines);
    std::string read_host_file(const std::string& relative) const;
    // Its CR LF lines, none when it is missing.
    std::vector<std::string> read_lines(const std::string& relative) const;
    void link_program(const std::string& relative, const std::filesystem::path& program);

    void boot(const std::string& shell = "deskmain"); // starts it, waits until it polls the mouse
    // The shell's current directory, on C: (the root unless changed before the boot).
    void set_current_directory(const std::string& relative) { current_dir_ = relative; }
    bool wait_idle(); // until the programs have polled again; false if deskmain ended
    std::optional<int> wait_exit(double timeout_seconds = 10); // the exit status
    bool is_running();

    void move(int x, int y);
    void press(bool left, bool right);
    void click_left(int x, int y);
    void tick(uint64_t ticks);
    // Keys as a person types them, each taken before the next ("\r" Enter,
    // "\b" Backspace), or all in the buffer at once.
    void type_keys(const std::string& keys);
    void type_at_once(const std::string& keys);
    std::filesystem::path machine_path() const { return root_ / "machine"; }

    pc::MachineBlock& block() { return machine_->block(); }
    int pixel(int x, int y) { return pc::pixel(block().video, x, y); }
    bool is_pointer_shown() { return block().mouse.is_shown.load() != 0; }
    std::vector<uint8_t> screen(); // one colour index per pixel
    std::string text_row(int row); // the text grid, '?' where a cell is no glyph
    std::string error_output() const;

  private:
    std::filesystem::path root_;
    std::optional<pc::Machine> machine_;
    std::string current_dir_;
    pid_t child_ = -1;
    int status_ = 0;
};

inline constexpr double ticks_per_second = pc::kTicksPerSecond;

// Where the build put the programs.
std::filesystem::path program_path(const std::string& name);
std::filesystem::path test_program_path(const std::string& name);
