// A virtual PC with deskmain running on it as a process, over a fixture
// installation copied into a fresh C:: a ProgramPc with the installation
// step, the interpreter linked as C:\COMMAND.COM. The test plays the mouse and
// the clock through the machine block and reads the screen from it.
#pragma once
#include "pc/machine.hpp"
#include "tests/support/program_pc.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class DesktopScenario : public ::testing::Test, public ProgramPc {
  protected:
    DesktopScenario();

    // Files on C:, given relative to its root with forward slashes; text is
    // written with CR LF line ends.
    std::filesystem::path c_path(const std::string& relative) const;
    void install(const std::string& fixture); // tests/data/desktop/<fixture>
    void write_text(const std::string& relative, const std::vector<std::string>& lines);
    std::string read_host_file(const std::string& relative) const;
    // Its CR LF lines, none when it is missing.
    std::vector<std::string> read_lines(const std::string& relative) const;
    void link_program(const std::string& relative, const std::filesystem::path& program);

    void boot(const std::string& shell = "deskmain"); // starts it, waits until it is idle
    // The shell's current directory, on C: (the root unless changed before the boot).
    void set_current_directory(const std::string& relative) { current_dir_ = relative; }

    using ProgramPc::press;
    void press(bool left, bool right);
    void click_left(int x, int y);
    // Pressed and let go at (x, y) before the program reads the mouse, as a
    // touchpad's tap gives it (buttons as for press).
    void tap(int x, int y, unsigned buttons);
    // Keys as a person types them, each taken before the next ("\r" Enter,
    // "\b" Backspace), or all in the buffer at once.
    void type_keys(const std::string& keys);
    void type_at_once(const std::string& keys);
    std::filesystem::path machine_path() const { return ProgramPc::machine_path(); }

  private:
    std::string current_dir_;
};

inline constexpr double ticks_per_second = pc::kTicksPerSecond;

// Where the build put the programs.
std::filesystem::path program_path(const std::string& name);
std::filesystem::path test_program_path(const std::string& name);
