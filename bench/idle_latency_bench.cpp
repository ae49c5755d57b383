// A real PC booted by the launcher, headless, with the real clock:
// - the CPU the command interpreter takes while it waits at the prompt;
// - the time from the remote control's press of the left button to the poll
//   of a program (the desktop's way: mouse function 3 in a loop) that sees it.
#include "pc/machine.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kIdleSeconds = 10;

std::string bin_dir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// A launcher on fresh drives; its output (and its programs') comes through a pipe.
class BenchPc {
  public:
    explicit BenchPc(const std::string& start_command) {
        std::string pattern = (fs::temp_directory_path() / "skavo-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::create_directory(root_ + "/c");
        fs::create_directory(root_ + "/a");
        fs::create_symlink(fs::path(bin_dir()) / "../test-programs/prog_latency",
                           root_ + "/c/LATENCY.EXE");
        machine_ = root_ + "/machine";
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args{
            bin_dir() + "/skavo", "--headless", "--machine",        machine_, "--drive",
            "C=" + root_ + "/c",  "--drive",    "A=" + root_ + "/a"};
        if (!start_command.empty()) args.push_back(start_command);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&launcher_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        output_ = fdopen(fds[0], "r");
        for (int i = 0; i < 2000 && !fs::exists(machine_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        machine_block_.emplace(pc::Machine::attach(machine_));
        wait_for_idle();
    }
    ~BenchPc() {
        if (machine_block_) {
            block().is_powered = 0;
            pc::notify_input(block());
        }
        int raw = 0;
        if (launcher_ > 0) waitpid(launcher_, &raw, 0);
        if (output_) fclose(output_);
        machine_block_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    bool is_up() const { return machine_block_.has_value(); }
    pc::MachineBlock& block() { return machine_block_->block(); }
    FILE* output() { return output_; }

    // The first program the launcher started: the interpreter.
    pid_t interpreter() const {
        std::ifstream in("/proc/" + std::to_string(launcher_) + "/task/" +
                         std::to_string(launcher_) + "/children");
        pid_t pid = -1;
        in >> pid;
        return pid;
    }

    void wait_for_idle() {
        const uint64_t seen = block().counters.idle_polls.load();
        while (block().counters.idle_polls.load() - seen < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

  private:
    std::string root_, machine_;
    pid_t launcher_ = -1;
    FILE* output_ = nullptr;
    std::optional<pc::Machine> machine_block_;
};

// Time on a CPU in nanoseconds (schedstat), finer than the clock ticks of stat.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

void IdleCpuAtThePrompt(benchmark::State& state) {
    BenchPc pc("");
    if (!pc.is_up()) {
        state.SkipWithError("the PC did not come up");
        return;
    }
    const pid_t interpreter = pc.interpreter();
    for (auto _ : state) {
        const double before = cpu_seconds(interpreter);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100 * (cpu_seconds(interpreter) - before) / wall;
    }
}
BENCHMARK(IdleCpuAtThePrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void LatencyPressToPoll(benchmark::State& state) {
    BenchPc pc("LATENCY");
    if (!pc.is_up()) {
        state.SkipWithError("the PC did not come up");
        return;
    }
    pc::MachineBlock& b = pc.block();
    std::vector<double> latencies_us;
    char line[64];
    for (auto _ : state) {
        state.PauseTiming();
        pc.wait_for_idle(); // the program sleeps in its poll, as a desktop at rest does
        state.ResumeTiming();
        // What skavo ctl down left does, stamped right before the write.
        const int64_t pressed = pc::monotonic_ns();
        b.mouse.buttons.store(1);
        pc::notify_input(b);
        if (!fgets(line, sizeof line, pc.output())) {
            state.SkipWithError("the program ended");
            return;
        }
        latencies_us.push_back(double(std::atoll(line) - pressed) / 1e3);
        state.PauseTiming();
        b.mouse.buttons.store(0);
        pc::notify_input(b);
        state.ResumeTiming();
    }
    std::sort(latencies_us.begin(), latencies_us.end());
    state.counters["median_us"] = latencies_us[latencies_us.size() / 2];
    state.counters["p90_us"] = latencies_us[latencies_us.size() * 9 / 10];
    state.counters["max_us"] = latencies_us.back();
}
BENCHMARK(LatencyPressToPoll)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
