#include "services/sound.hpp"

#include "pc/sound_device.hpp"
#include "services/installation_files.hpp"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

std::string play_sound_file(std::string_view dos_path) {
    std::vector<uint8_t> bytes;
    std::string host;
    if (std::string why = read_small_file(dos_path, kMaxSoundBytes, bytes, &host); !why.empty())
        return why;
    const pc::WavePlayed played = pc::play_wave(bytes.data(), bytes.size());
    switch (played.how) {
    case pc::SoundPlay::played: return {};
    case pc::SoundPlay::not_wave:
        std::fprintf(stderr, "play: %s: %s\n", host.c_str(), played.why.c_str());
        return "keine WAV-Datei";
    case pc::SoundPlay::no_device:
        // The desktop comes up at the same moment with or without sound.
        std::fprintf(stderr, "play: no sound device (%s); waiting silently\n", played.why.c_str());
        std::this_thread::sleep_for(std::chrono::duration<double>(played.seconds));
        return {};
    }
    return {};
}
