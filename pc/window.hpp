// The window onto one virtual PC (SDL2). SDL is included by window.cpp and
// sound_device.cpp alone, the library skavo_window.
#pragma once
#include "pc/machine.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct WindowOptions {
    int scale = 0; // 0: the largest integer scale that fits the screen
    bool is_fullscreen = false;
    std::string screenshot_dir; // where Ctrl+F5 writes its PNG files
    std::string engine_home;    // a DOS program's engine's X server is there
};

// Shows the PC until the window is closed or the PC is switched off.
// Returns false (with a message on stderr) when no window can be opened.
bool run_window(MachineBlock& block, const WindowOptions& options);

// A message in lines of at most columns characters, broken at blanks where it
// can be (a longer word is cut), at most max_lines of them.
std::vector<std::string> message_lines(std::string_view text, size_t columns, size_t max_lines);

} // namespace pc
