// The host's sound device (SDL2), which plays a WAV file; beside the window
// in skavo_window, so that SDL comes only with that library.
#pragma once
#include <cstddef>
#include <string>

namespace pc {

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
