// The sound player the desktop runs at start-up: plays the WAV file its
// argument names as a DOS path and returns when the sound is over. Without a
// sound device it waits as long as the sound lasts, silently, so the desktop
// comes up at the same moment either way. It leaves the screen alone: the
// desktop is already drawn behind it.
#include "apps/installation_files.hpp"
#include "pc/cp437.hpp"
#include "services/services.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the device still holds after its queue is empty.
constexpr int drain_ms = 50;

struct Sound {
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    ~Sound() {
        if (samples) SDL_FreeWAV(samples);
    }
    double seconds() const {
        const int frame = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
        return frame > 0 && spec.freq > 0 ? double(length) / frame / spec.freq : 0;
    }
};

void wait_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The sound libraries below SDL complain on stderr about every device they
// look for and do not find; a PC without sound is no fault.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(2)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, 2), close(null);
    }
    ~QuietStderr() {
        if (saved_ >= 0) dup2(saved_, 2), close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

SDL_AudioDeviceID open_device(const Sound& sound) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    // SDL converts the file's format to the device's. Buffers of about 25 ms
    // end the sound on time; the 4096 samples SDL reads from a file are a
    // third of a second at 11025 Hz.
    SDL_AudioSpec wanted = sound.spec;
    wanted.samples = 64;
    while (wanted.samples < 4096 && wanted.samples * 40 < wanted.freq) wanted.samples *= 2;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

// False without a device: the caller then waits the sound's length.
bool play_on_device(const Sound& sound) {
    const SDL_AudioDeviceID device = open_device(sound);
    if (device == 0) {
        std::fprintf(stderr, "play: no sound device (%s); waiting silently\n", SDL_GetError());
        return false;
    }
    const bool is_queued = SDL_QueueAudio(device, sound.samples, sound.length) == 0;
    if (is_queued) {
        SDL_PauseAudioDevice(device, 0);
        while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(10);
        SDL_Delay(drain_ms);
    }
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return is_queued;
}

} // namespace

int main(int argc, char** argv) {
    // The interpreter splits its line at blanks; a name with blanks comes in parts.
    std::string name;
    for (int a = 1; a < argc; ++a) {
        if (a > 1) name += ' ';
        name += pc::utf8_to_cp437(argv[a]);
    }
    if (name.empty()) {
        print_line("Aufruf: PLAY.EXE DATEI.WAV");
        return 2;
    }
    std::string host;
    std::vector<uint8_t> bytes;
    if (const pc::DosError error = read_dos_file(name, host, bytes); error != pc::DosError::none) {
        print_line("Klang nicht abspielbar: " + name + " - " + failure_words(error));
        return 1;
    }

    Sound sound;
    SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!in || !SDL_LoadWAV_RW(in, 1, &sound.spec, &sound.samples, &sound.length)) {
        std::fprintf(stderr, "play: %s: %s\n", host.c_str(), SDL_GetError());
        print_line("Klang nicht abspielbar: " + name + " - keine WAV-Datei");
        return 1;
    }
    if (!play_on_device(sound)) wait_seconds(sound.seconds());
    return 0;
}
