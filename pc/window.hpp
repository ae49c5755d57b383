// The window onto one virtual PC, and its sound device (SDL2). Only
// window.cpp includes SDL.
#pragma once
#include "pc/machine.hpp"

#include <cstddef>
#include <string>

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

enum class SoundPlay {
    played,    // to its end
    no_device, // nothing to play it on; seconds is how long it lasts
    not_wave,  // no WAV file SDL can read
};
struct WavePlayed {
    SoundPlay how = SoundPlay::not_wave;
    double seconds = 0; // how long the sound lasts, once read
    std::string why{};  // what went wrong, when it did not play
};
// A WAV file's bytes played on the host's sound device; returns when the
// sound is over.
WavePlayed play_wave(const void* bytes, size_t size);

} // namespace pc
