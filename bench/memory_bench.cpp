#include "pc/drives.hpp"
#include "pc/machine.hpp"
#include "services/services.hpp"
#include "widgets/fresh_program.hpp"
#include "widgets/number.hpp"
#include "widgets/snapshot.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A PC with drive C: in a fresh host directory, as the snapshot code sees it.
struct SnapshotPc {
    pc::Machine machine = pc::Machine::in_memory();
    FreshProgram program{machine.block()};
    std::string root;
    SnapshotPc() {
        root = (std::filesystem::temp_directory_path() / "skavo-bench-XXXXXX").string();
        if (!mkdtemp(root.data())) std::abort();
        std::filesystem::create_directory(root + "/SKAVO");
        pc::set_drives("C=" + root);
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < pc::kPlaneBytes; ++i)
                machine.block().video.planes[p][i] = uint8_t(i * 7 + p);
    }
    ~SnapshotPc() {
        pc::set_drives("");
        std::filesystem::remove_all(root);
    }
};

void BM_SavePlanes(benchmark::State& state) {
    SnapshotPc pc;
    for (auto _ : state) save_screen("C:\\SKAVO\\test");
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * 38407);
}
BENCHMARK(BM_SavePlanes)->Unit(benchmark::kMicrosecond);

// Read back with the other spelling of the extension, as the shell does.
void BM_LoadPlanes(benchmark::State& state) {
    SnapshotPc pc;
    save_screen("C:\\SKAVO\\test");
    for (auto _ : state) restore_screen("C:\\SKAVO\\test");
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * 38407);
}
BENCHMARK(BM_LoadPlanes)->Unit(benchmark::kMicrosecond);

// A 38 KB configuration file of short CRLF lines, read as the programs read it.
void BM_ReadLines38K(benchmark::State& state) {
    SnapshotPc pc;
    open_file("C:\\SKAVO\\ICON.SYS", FileMode::output, 1);
    for (int i = 0; i < 2000; ++i) write_line(1, "C:\\PROGS\\PROG" + std::to_string(i) + ".EXE");
    close_file(1);
    size_t lines = 0;
    for (auto _ : state) {
        open_file("C:\\SKAVO\\icon.sys", FileMode::input, 1);
        while (!end_of_file(1)) {
            benchmark::DoNotOptimize(read_line(1));
            ++lines;
        }
        close_file(1);
    }
    state.SetItemsProcessed(int64_t(lines));
}
BENCHMARK(BM_ReadLines38K)->Unit(benchmark::kMicrosecond);

// The shell's number conversion each pass: a one-line scratch file written and read back.
void BM_ScratchFileRoundTrip(benchmark::State& state) {
    SnapshotPc pc;
    int16_t n = 0;
    for (auto _ : state) {
        text_to_number("30", n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ScratchFileRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
