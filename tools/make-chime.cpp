// Writes the sample installation's start-up sound: three bell tones rising
// (C6, E6, G6), each struck a little after the one before and dying away,
// 1.1 seconds of 8-bit mono at 11025 Hz.
//
//     g++ -O2 -std=c++20 -o /tmp/make-chime tools/make-chime.cpp
//     /tmp/make-chime sample/c/SKAVO/system/start.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int rate_hz = 11025;
constexpr double length_s = 1.1;
constexpr double pi = 3.14159265358979323846;

struct Bell {
    double start_s;
    double pitch_hz;
};

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put_text(std::vector<uint8_t>& out, const char* s) {
    while (*s) out.push_back(uint8_t(*s++));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-chime OUT.wav\n");
        return 2;
    }
    const Bell bells[] = {{0.0, 1046.5}, {0.12, 1318.5}, {0.24, 1568.0}};
    const int samples = int(length_s * rate_hz);
    std::vector<uint8_t> data;
    for (int n = 0; n < samples; ++n) {
        const double t = double(n) / rate_hz;
        double v = 0;
        for (const Bell& b : bells) {
            const double s = t - b.start_s;
            if (s < 0) continue;
            // A soft 5 ms strike, then an exponential fade; the octave partial
            // fades faster and gives the bell its shine.
            const double attack = std::fmin(1.0, s / 0.005);
            v += attack * std::exp(-s * 4.5) * std::sin(2 * pi * b.pitch_hz * s);
            v += 0.3 * attack * std::exp(-s * 9.0) * std::sin(2 * pi * 2 * b.pitch_hz * s);
        }
        // The last 50 ms fade to silence, so the end makes no click.
        const double tail = std::fmin(1.0, (length_s - t) / 0.05);
        v *= 0.3 * tail;
        data.push_back(uint8_t(std::lround(128 + 127 * std::fmax(-1.0, std::fmin(1.0, v)))));
    }

    std::vector<uint8_t> out;
    put_text(out, "RIFF");
    put32(out, unsigned(36 + data.size()));
    put_text(out, "WAVEfmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, rate_hz);
    put32(out, rate_hz); // bytes per second
    put16(out, 1);       // bytes per frame
    put16(out, 8);       // bits per sample
    put_text(out, "data");
    put32(out, unsigned(data.size()));
    out.insert(out.end(), data.begin(), data.end());

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
