// The two screen savers on a PC with the real clock, as the desktop starts
// them: the share of one core each takes while it runs, and the time of one
// of sparkshow's fans.
#include "pc/machine.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double kRun_s = 4;

fs::path bin_dir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Time on a CPU in nanoseconds (schedstat), finer than the clock ticks of stat.
double cpu_time_s(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

// One saver, the only program on a PC of its own with the real clock.
class RunningSaver {
  public:
    explicit RunningSaver(const std::string& name) {
        std::string pattern = (fs::temp_directory_path() / "skavo-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        const std::string file = root_ + "/machine";
        machine_.emplace(pc::Machine::create(file, false));
        pc::set_position(block().mouse, 320, 240);
        const std::string program = (bin_dir() / name).string();
        child_ = fork();
        if (child_ == 0) {
            setenv("SKAVO_MACHINE", file.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningSaver() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        machine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    pc::MachineBlock& block() { return machine_->block(); }
    pid_t pid() const { return child_; }
    bool is_running() { return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0; }

  private:
    std::string root_;
    std::optional<pc::Machine> machine_;
    pid_t child_ = -1;
};

void measure_cpu(benchmark::State& state, const std::string& saver) {
    RunningSaver run(saver);
    // Past the start (font capture, first polls) before the measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto _ : state) {
        const double before = cpu_time_s(run.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kRun_s));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.is_running()) {
            state.SkipWithError("the saver ended");
            return;
        }
        state.counters["cpu_percent"] = 100 * (cpu_time_s(run.pid()) - before) / wall;
    }
}

void BM_BannerCpu(benchmark::State& state) {
    measure_cpu(state, "bannershow");
}
BENCHMARK(BM_BannerCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SparkCpu(benchmark::State& state) {
    measure_cpu(state, "sparkshow");
}
BENCHMARK(BM_SparkCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// sparkshow reads the mouse and polls the keyboard once after each fan: a fan
// is the time between two such pairs of polls.
void BM_SparkFan(benchmark::State& state) {
    RunningSaver run("sparkshow");
    std::atomic<uint64_t>& polls = run.block().counters.poll_count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto wait_for = [&](uint64_t count) {
        while (polls.load() < count) {
            if (std::chrono::steady_clock::now() > deadline || !run.is_running()) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    };
    // The start reads the mouse once; each fan ends with two polls.
    uint64_t fan_end = 3;
    if (!wait_for(fan_end)) {
        state.SkipWithError("no fan ended");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fan_end += 2;
        if (!wait_for(fan_end)) {
            state.SkipWithError("the fan did not end");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_SparkFan)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
