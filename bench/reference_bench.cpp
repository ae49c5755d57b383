// The floors the system's figures are set against, measured in the same run:
// reading the four plane files with plain reads, starting a program that ends
// at once, and a sleeping poll woken by input with nothing else in between.
#include "pc/machine.hpp"
#include "pc/video.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The snapshot's four files, each a memory image header and one plane, read
// whole with open, read and close into the planes: no format, no checks.
void BM_ReadPlaneFilesFloor(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "skavo-bench-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    const std::string image(7 + pc::kPlaneBytes, '\x5A');
    for (int p = 1; p <= 4; ++p)
        std::ofstream(root / ("TEST.GR" + std::to_string(p)), std::ios::binary) << image;
    auto video = std::make_unique<pc::Video>();
    std::vector<char> buffer(image.size());
    for (auto _ : state) {
        for (int p = 0; p < 4; ++p) {
            const std::string path = (root / ("TEST.GR" + std::to_string(p + 1))).string();
            const int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0 || read(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size())) {
                state.SkipWithError("cannot read the plane files");
                break;
            }
            close(fd);
            std::copy_n(buffer.data() + 7, pc::kPlaneBytes, &video->planes[p][0]);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * int64_t(image.size()));
    fs::remove_all(root);
}
BENCHMARK(BM_ReadPlaneFilesFloor);

// A program that does nothing, started and waited for: what any cold start pays.
void BM_ProcessStartFloor(benchmark::State& state) {
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start /bin/true");
            break;
        }
        waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_ProcessStartFloor)->Unit(benchmark::kMicrosecond);

// From input to the end of a poll's sleep on the input generation: the wake-up
// alone, with no program behind it.
void BM_InputWakeFloor(benchmark::State& state) {
    pc::Machine machine = pc::Machine::in_memory();
    pc::MachineBlock& b = machine.block();
    std::atomic<uint32_t> woken{0};
    std::atomic<bool> is_done{false};
    std::thread sleeper([&] {
        while (!is_done) {
            const uint32_t seen = b.counters.input_generation.load();
            if (woken.load() != seen) {
                woken.store(seen);
                continue;
            }
            pc::wait_for_input(b, seen, 1'000'000'000);
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t before = b.counters.input_generation.load();
        while (woken.load() != before) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // asleep again
        state.ResumeTiming();
        pc::notify_input(b);
        while (woken.load() == before) {
        }
    }
    is_done = true;
    pc::notify_input(b);
    sleeper.join();
}
BENCHMARK(BM_InputWakeFloor)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
