// Where a real DOS program's engine draws: an X server of the PC's own (Xvfb),
// started inside the engine's sandbox, whose screen is a memory-mapped file
// the PC's window and remote control read. Nothing of the host's display
// reaches the engine; nothing but the PC reaches its X server.
#pragma once
#include <string>
#include <vector>

namespace pc {

// The engine's home (pc::engine_home of the machine file) made mode 0700,
// with its X server's socket directory x11/ and frame buffer screen/ in it;
// false when it cannot be, or when what is there is no private directory of
// this user's.
bool make_engine_home(const std::string& home);

// The engine's X server as the host sees it.
std::string engine_x_socket(const std::string& home);
std::string engine_frame_file(const std::string& home);

// The engine's screen as big as its largest mode needs; the picture is the
// engine's window on it, wherever the window is.
inline constexpr int kEngineScreenWidth = 1024;
inline constexpr int kEngineScreenHeight = 768;

struct EngineDisplay {
    std::vector<std::string> sandbox_args; // bwrap's binds and settings, after its --tmpfs /tmp
    std::string settings;                  // dosbox.conf lines, before a program's own
    // The command the sandbox runs in front of the engine's: it starts the X
    // server, waits until it takes clients, then execs what follows it.
    std::vector<std::string> command;
};

// is_sounding: the engine plays to the host's sound server, when there is one
// the sandbox can be given (PulseAudio or PipeWire's socket, read-only).
EngineDisplay engine_display_args(const std::string& home, bool is_sounding);

// The host's sound server socket, "" when there is none.
std::string host_sound_socket();

} // namespace pc
