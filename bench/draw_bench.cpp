/*
 * Times single drawing operations on a PC held in memory, beside a plain memcpy of four screen
 * planes as the yardstick. Each drawing benchmark builds a BenchPc and its input before the timed
 * loop, so only the drawing itself counts. ClobberMemory makes the compiler treat the written
 * memory as read, which keeps the work from being dropped.
 */
#include "font/font.hpp"
#include "pc/machine.hpp"
#include "services/services.hpp"
#include "widgets/fresh_program.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The order of the members matters: program is built from the machine's block, and open_screen
// runs once both exist.
struct BenchPc {
    pc::Machine machine = pc::Machine::in_memory();
    FreshProgram program{machine.block()};
    BenchPc() { open_screen(); }
};

void BM_MemcpyScreen(benchmark::State& state) {
    std::vector<uint8_t> from(4 * pc::kPlaneBytes, 0x5A), to(4 * pc::kPlaneBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_MemcpyScreen);

void BM_FillScreen(benchmark::State& state) {
    BenchPc pc;
    int16_t colour = 0;
    for (auto _ : state) {
        fill_box(0, 0, 639, 479, colour);
        colour = int16_t((colour + 1) & 15);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillScreen);

void BM_DrawLineDiagonal(benchmark::State& state) {
    BenchPc pc;
    for (auto _ : state) {
        draw_line(0, 0, 639, 479, 14);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLineDiagonal);

void BM_DrawText(benchmark::State& state) {
    BenchPc pc;
    capture_font();
    const std::string text = "Bildschirmschoner installieren: Abbruch";
    // The text has 39 characters, so one "!" is added; a text longer than 40 would make the
    // unsigned subtraction wrap.
    const std::string forty = text + std::string(40 - text.size(), '!');
    for (auto _ : state) {
        text_pen.x = 10;
        text_pen.y = 200;
        text_pen.colour = 0;
        text_pen.style = TextPen::underline | TextPen::italic;
        draw_text(forty);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawText);

void BM_DrawCommands(benchmark::State& state) {
    BenchPc pc;
    std::string commands = "C2BM20,20R600D440L600U440C5BM40,40"; // 4 strokes of a frame
    // E4F4 goes 4 up and 4 down while moving 8 to the right. The first 49 of them cover 392, which
    // BM-392,+6 takes back, one row lower. With two strokes a round and the frame's 4, that makes
    // 2000.
    for (int i = 0; i < 998; ++i) commands += i % 50 == 49 ? "BM-392,+6E4F4" : "E4F4";
    // The fill starts inside the frame and takes its colour 2 as the border.
    commands += "BM320,400P3,2";
    for (auto _ : state) {
        draw_commands(commands);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawCommands);

void BM_GrabPutNameBox(benchmark::State& state) {
    BenchPc pc;
    draw_commands("BM100,100C9R186D42L186U42BM+5,5P7,9");
    for (auto _ : state) {
        const ScreenBlock block = grab_block(101, 100, 287, 142);
        put_block(101, 100, block);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GrabPutNameBox);

} // namespace
