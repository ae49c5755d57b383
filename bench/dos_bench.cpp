// A real DOS program through the whole hand-over (the interpreter, the PC's
// kept engine, skavorun.com), against the engine alone started with the same
// settings and nothing to run; a batch of programs on the PC against the same
// programs in one session of the engine alone.
#include "command/dos_engine.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/machine.hpp"
#include "services/dos_engine.hpp"
#include "widgets/fresh_program.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kBatch = 10;

// A headless PC in a machine file with C: in a fresh directory holding QUIT.COM.
struct DosPc {
    std::string root;
    pc::Machine machine;
    FreshProgram program;
    DosPc()
        : root(make_root()), machine(pc::Machine::create(root + "/machine", true)),
          program(machine.block()) {
        fs::create_directory(root + "/c");
        fs::copy_file(SKAVO_TEST_PROGRAM_DIR "/quit.com", root + "/c/QUIT.COM");
        std::ofstream batch(root + "/c/ZEHN.BAT");
        for (int i = 0; i < kBatch; ++i) batch << "QUIT\r\n";
        setenv("SKAVO_MACHINE", machine.path().c_str(), 1);
        setenv("SKAVO_DRIVES", ("C=" + root + "/c").c_str(), 1);
        setenv("SKAVO_READ_ONLY_DRIVES", "", 1);
        setenv("SKAVO_SCRATCH", root.c_str(), 1);
        pc::set_drives("C=" + root + "/c");
        fs::current_path(root + "/c");
    }
    ~DosPc() {
        services::end_engine();
        pc::set_drives("");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static std::string make_root() {
        std::string root = (fs::temp_directory_path() / "skavo-bench-dos-XXXXXX").string();
        if (!mkdtemp(root.data())) std::abort();
        return root;
    }
};

bool run_on_pc(const char* line) {
    const pid_t pid =
        pc::spawn_program(SKAVO_BIN_DIR "/command", {"C:\\COMMAND.COM", "/C", line}).pid;
    return pid >= 0 && pc::wait_program(pid) == 0;
}

// The second and later program of a PC: its engine is there already.
void BM_DosProgramRoundTrip(benchmark::State& state) {
    DosPc pc;
    if (!run_on_pc("QUIT")) state.SkipWithError("the interpreter did not run QUIT.COM");
    for (auto _ : state)
        if (!run_on_pc("QUIT")) {
            state.SkipWithError("the interpreter did not run QUIT.COM");
            return;
        }
}
BENCHMARK(BM_DosProgramRoundTrip)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten programs in a batch, the first of them starting the PC's engine.
void BM_DosBatch(benchmark::State& state) {
    DosPc pc;
    for (auto _ : state) {
        state.PauseTiming();
        services::end_engine();
        state.ResumeTiming();
        if (!run_on_pc("ZEHN")) {
            state.SkipWithError("the interpreter did not run the batch");
            return;
        }
    }
}
BENCHMARK(BM_DosBatch)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same ten programs in one session of the engine alone, started the same way.
void BM_DosBatchBareEngine(benchmark::State& state) {
    DosPc pc;
    const std::vector<std::string> batch(kBatch, "C:\\QUIT");
    for (auto _ : state)
        if (command::run_bare_engine(batch) != 0) {
            state.SkipWithError("the engine did not start");
            return;
        }
}
BENCHMARK(BM_DosBatchBareEngine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DosEngineFloor(benchmark::State& state) {
    DosPc pc;
    for (auto _ : state)
        if (command::run_bare_engine() != 0) {
            state.SkipWithError("the engine did not start");
            return;
        }
}
BENCHMARK(BM_DosEngineFloor)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
