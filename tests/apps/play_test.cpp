// The sound player on a headless PC: a sound takes its length, with SDL's
// dummy device or with none at all; a file it cannot play is one German line.
#include "services/sound.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int rate_hz = 8000;
constexpr double sound_s = 0.4;

// Mono 8-bit PCM: a quiet square wave.
std::string wav_file(double seconds) {
    const uint32_t samples = uint32_t(seconds * rate_hz);
    std::string out = "RIFF";
    auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
    };
    put(36 + samples, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate_hz, 4);
    put(rate_hz, 4);
    put(1, 2);
    put(8, 2);
    out += "data";
    put(samples, 4);
    for (uint32_t i = 0; i < samples; ++i) out += char(i / 20 % 2 ? 120 : 136);
    return out;
}

class Player : public ::testing::Test {
  protected:
    Player() {
        pc.link_program('C', "PLAY.EXE", Scenario::built_program("play"));
        pc.write_file('C', "KLANG/START.WAV", wav_file(sound_s));
        pc.write_file('C', "KLANG/TEXT.WAV", "kein Klang\r\n");
    }
    ~Player() override {
        if (old_driver_)
            setenv("SDL_AUDIODRIVER", old_driver_->c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

    void use_audio_driver(const char* driver) {
        if (!old_driver_ && std::getenv("SDL_AUDIODRIVER"))
            old_driver_ = std::getenv("SDL_AUDIODRIVER");
        setenv("SDL_AUDIODRIVER", driver, 1);
    }

    // The seconds from the Enter to the prompt after the player.
    double run(std::string_view line) {
        const auto start = std::chrono::steady_clock::now();
        pc.type_line(line);
        EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    Scenario pc;
    std::optional<std::string> old_driver_;
};

TEST_F(Player, ASoundLastsItsLengthWithOrWithoutADevice) {
    // SDL's dummy device takes the samples at the sound's rate; a driver that
    // does not exist leaves no device, and the player waits instead.
    for (const char* driver : {"dummy", "kein-solcher-treiber"}) {
        SCOPED_TRACE(driver);
        use_audio_driver(driver);
        ASSERT_TRUE(pc.boot());
        EXPECT_GE(run("PLAY C:\\KLANG\\START.WAV"), sound_s);
        EXPECT_FALSE(pc.shows_part("Klang")) << pc.screen();
        EXPECT_TRUE(pc.shows("C:\\>")) << pc.screen();
        pc.shutdown();
    }
}

TEST_F(Player, AFileItCannotPlayIsOneGermanLine) {
    use_audio_driver("dummy");
    ASSERT_TRUE(pc.boot());
    struct Case {
        const char* line;
        const char* says;
    };
    for (const Case c : {Case{"PLAY C:\\KLANG\\NIX.WAV",
                              "Klang nicht abspielbar: C:\\KLANG\\NIX.WAV - Datei nicht gefunden"},
                         Case{"PLAY C:\\KEIN\\START.WAV",
                              "Klang nicht abspielbar: C:\\KEIN\\START.WAV - Pfad nicht gefunden"},
                         Case{"PLAY C:\\KLANG\\TEXT.WAV",
                              "Klang nicht abspielbar: C:\\KLANG\\TEXT.WAV - keine WAV-Datei"},
                         Case{"PLAY", "Aufruf: PLAY.EXE DATEI.WAV"}}) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_TRUE(pc.shows(c.says)) << pc.screen();
    }
}

// A device or a FIFO is never read, and a file past the player's bound is
// refused before a byte of it is loaded: a link to /dev/zero once filled
// the memory.
TEST_F(Player, AFileThatMayNotEndIsRefusedUnread) {
    use_audio_driver("dummy");
    std::filesystem::create_symlink("/dev/zero", pc.host_path('C', "KLANG/NULL.WAV"));
    ASSERT_EQ(mkfifo(pc.host_path('C', "KLANG/ROHR.WAV").c_str(), 0600), 0);
    pc.write_file('C', "KLANG/RIESIG.WAV", wav_file(0.1));
    std::filesystem::resize_file(pc.host_path('C', "KLANG/RIESIG.WAV"), kMaxSoundBytes + 1);
    ASSERT_TRUE(pc.boot());
    struct Case {
        const char* line;
        const char* says;
    };
    for (const Case c :
         {Case{"PLAY C:\\KLANG\\NULL.WAV", "Klang nicht abspielbar: C:\\KLANG\\NULL.WAV - keine "
                                           "gewoehnliche Datei"},
          Case{"PLAY C:\\KLANG\\ROHR.WAV", "Klang nicht abspielbar: C:\\KLANG\\ROHR.WAV - keine "
                                           "gewoehnliche Datei"},
          Case{"PLAY C:\\KLANG\\RIESIG.WAV",
               "Klang nicht abspielbar: C:\\KLANG\\RIESIG.WAV - zu gross (hoechstens 16 MB)"}}) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_TRUE(pc.shows(c.says)) << pc.screen();
    }
}

} // namespace
