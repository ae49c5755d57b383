/*
 * Times the conversion of planar video memory into 32-bit pixels, once through pc::compose_frame
 * and once through a loop that looks up every pixel by itself. Both start from the same
 * pseudo-random picture and write into a buffer allocated before the timed loop, so their times
 * can be compared.
 */
#include "pc/frame.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The fixed seed gives the same bytes on every run; each 32-bit random number is cut to its low 8
// bits.
std::unique_ptr<pc::Video> random_video() {
    auto video = std::make_unique<pc::Video>();
    std::mt19937 random(42);
    for (auto& plane : video->planes)
        for (auto& byte : plane) byte = uint8_t(random());
    return video;
}

void BM_ComposeFrame(benchmark::State& state) {
    const auto video = random_video();
    std::vector<uint32_t> argb(pc::kScreenWidth * pc::kScreenHeight);
    for (auto _ : state) {
        // Every frame fully changed, as after a full-screen restore.
        video->planes[0][state.iterations() % pc::kPlaneBytes] ^= 0xFF;
        pc::compose_frame(*video, argb.data());
        benchmark::DoNotOptimize(argb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pc::kScreenWidth * pc::kScreenHeight);
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// The plain pixel-by-pixel loop, as the yardstick for the figure above.
void BM_ComposeFrameBitByBit(benchmark::State& state) {
    const auto video = random_video();
    std::vector<uint32_t> argb(pc::kScreenWidth * pc::kScreenHeight);
    for (auto _ : state) {
        // Row y starts at y * kScreenWidth, and the pixel's colour number picks its entry in the
        // palette.
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x)
                argb[y * pc::kScreenWidth + x] = pc::kVgaPalette[pc::pixel(*video, x, y)];
        benchmark::DoNotOptimize(argb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeFrameBitByBit)->Unit(benchmark::kMicrosecond);

} // namespace
