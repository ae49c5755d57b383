#include "pc/sound_device.hpp"

#include <SDL.h>

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace pc {

namespace {

// What the device still holds after its queue is empty.
constexpr int kDrain_ms = 50;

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

SDL_AudioDeviceID open_audio_device(const Sound& sound) {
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

} // namespace

WavePlayed play_wave(const void* bytes, size_t size) {
    Sound sound;
    WavePlayed played;
    SDL_RWops* in = size <= size_t(INT32_MAX) ? SDL_RWFromConstMem(bytes, int(size)) : nullptr;
    if (!in || !SDL_LoadWAV_RW(in, 1, &sound.spec, &sound.samples, &sound.length)) {
        played.why = SDL_GetError();
        return played;
    }
    played.seconds = sound.seconds();
    played.how = SoundPlay::no_device;
    const SDL_AudioDeviceID device = open_audio_device(sound);
    if (device == 0) {
        played.why = SDL_GetError();
        return played;
    }
    const bool is_queued = SDL_QueueAudio(device, sound.samples, sound.length) == 0;
    if (is_queued) {
        SDL_PauseAudioDevice(device, 0);
        while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(10);
        SDL_Delay(kDrain_ms);
    } else {
        played.why = SDL_GetError();
    }
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (is_queued) played.how = SoundPlay::played;
    return played;
}

} // namespace pc
