// A real DOS program through the whole hand-over (the interpreter, the sandbox,
// the engine, skavorun.com), against the engine alone started with the same
// settings and nothing to run.
#include "command/dos_engine.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/machine.hpp"
#include "widgets/fresh_program.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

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
        setenv("SKAVO_MACHINE", machine.path().c_str(), 1);
        setenv("SKAVO_DRIVES", ("C=" + root + "/c").c_str(), 1);
        setenv("SKAVO_READ_ONLY_DRIVES", "", 1);
        setenv("SKAVO_SCRATCH", root.c_str(), 1);
        pc::set_drives("C=" + root + "/c");
        fs::current_path(root + "/c");
    }
    ~DosPc() {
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

void BM_DosProgramRoundTrip(benchmark::State& state) {
    DosPc pc;
    for (auto _ : state) {
        const pid_t pid =
            pc::spawn_program(SKAVO_BIN_DIR "/command", {"C:\\COMMAND.COM", "/C", "QUIT"}).pid;
        if (pid < 0 || pc::wait_program(pid) != 0) {
            state.SkipWithError("the interpreter did not run QUIT.COM");
            return;
        }
    }
}
BENCHMARK(BM_DosProgramRoundTrip)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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
