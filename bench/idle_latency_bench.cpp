// A real PC booted by the launcher, with the real clock:
// - the CPU the command interpreter takes while it waits at the prompt, headless;
// - the CPU all the PC's processes take while the sample desktop is left alone
//   in its window (on an X server of the benchmark's own when there is none);
// - the time from the remote control's press of the left button to the poll
//   of a program (the desktop's way: mouse function 3 in a loop) that sees it.
#include "pc/machine.hpp"
#include "tests/support/x_server.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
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

constexpr double kIdle_s = 10;
constexpr double kSaver_s = 5;
constexpr int64_t kIdleLimit_ns = 20'000'000'000; // longest wait for the programs to rest

std::string bin_dir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

fs::path source_dir() {
    const char* set = std::getenv("SKAVO_SOURCE_DIR");
    return set ? fs::path(set) : fs::path(bin_dir()).parent_path().parent_path();
}

// A launcher on fresh drives; its output (and its programs') comes through a pipe.
// The prompt runs headless on empty drives; the desktop runs in a window on a
// copy of the sample installation, started by its AUTOEXEC.BAT.
class BenchPc {
  public:
    enum class Kind { prompt, desktop_in_window, saver_in_window };

    explicit BenchPc(const std::string& start_command, Kind kind = Kind::prompt, int scale = 1) {
        const bool is_in_window = kind != Kind::prompt;
        std::string pattern = (fs::temp_directory_path() / "skavo-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        if (kind == Kind::desktop_in_window)
            fs::copy(source_dir() / "sample/c", root_ + "/c", fs::copy_options::recursive);
        else
            fs::create_directory(root_ + "/c");
        if (kind == Kind::saver_in_window) {
            // The savers as the desktop starts them, from C: here.
            fs::create_symlink(fs::path(bin_dir()) / "sparkshow", root_ + "/c/FUNKEN.EXE");
            fs::create_symlink(fs::path(bin_dir()) / "bannershow", root_ + "/c/PLAKAT.EXE");
        }
        if (is_in_window) {
            if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
                // An X server of the benchmark's own, for a window where there is no display.
                if (!x_server_.emplace().start()) return;
                setenv("DISPLAY", x_server_->display().c_str(), 1);
            }
        }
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
            bin_dir() + "/skavo", "--machine", machine_,           "--drive",
            "C=" + root_ + "/c",  "--drive",   "A=" + root_ + "/a"};
        if (kind == Kind::prompt) args.push_back("--headless");
        if (is_in_window) args.insert(args.end(), {"--scale", std::to_string(scale)});
        if (!start_command.empty()) args.push_back(start_command);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&launcher_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        output_ = fdopen(fds[0], "r");
        // The file exists a moment before its block is ready.
        for (int i = 0; i < 2000 && !machine_block_; ++i) {
            try {
                machine_block_.emplace(pc::Machine::attach(machine_));
            } catch (const pc::MachineError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (!machine_block_) return;
        if (kind == Kind::desktop_in_window) {
            // Up when the pointer is shown over the finished desktop.
            for (int i = 0; i < 2000 && !block().mouse.is_shown.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (kind != Kind::saver_in_window) wait_for_idle(); // a saver never rests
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
        if (x_server_) unsetenv("DISPLAY"); // its X server goes: the next PC starts one again
    }
    bool is_up() const { return machine_block_.has_value(); }
    pid_t launcher() const { return launcher_; }
    pc::MachineBlock& block() { return machine_block_->block(); }
    FILE* output() { return output_; }

    // The first interpreter below the launcher: its child, or, where the PC
    // has a PID namespace of its own, the child of the namespace's init.
    pid_t interpreter() const {
        std::vector<pid_t> todo{launcher_};
        for (size_t i = 0; i < todo.size(); ++i) {
            std::error_code ec;
            const fs::path exe = fs::read_symlink("/proc/" + std::to_string(todo[i]) + "/exe", ec);
            if (todo[i] != launcher_ && exe.filename() == "command") return todo[i];
            std::ifstream in("/proc/" + std::to_string(todo[i]) + "/task/" +
                             std::to_string(todo[i]) + "/children");
            for (pid_t child; in >> child;) todo.push_back(child);
        }
        return -1;
    }

    // As skavo ctl wait --idle; false when the programs did not come to rest.
    bool wait_for_idle() {
        return pc::wait_until_idle(block(), kIdleLimit_ns) == pc::IdleWait::idle;
    }

  private:
    std::optional<XServer> x_server_;
    std::string root_, machine_;
    pid_t launcher_ = -1;
    FILE* output_ = nullptr;
    std::optional<pc::Machine> machine_block_;
};

// Time on a CPU in nanoseconds (schedstat), finer than the clock ticks of stat.
double cpu_time_s(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

// Every process below pid and pid itself, through each thread's children.
std::set<pid_t> process_tree(pid_t pid) {
    std::set<pid_t> found{pid};
    std::vector<pid_t> todo{pid};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        std::error_code ec;
        for (const auto& task :
             fs::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
            std::ifstream in(task.path() / "children");
            for (pid_t child; in >> child;)
                if (found.insert(child).second) todo.push_back(child);
        }
    }
    return found;
}

// CPU time of all threads of all the processes.
double tree_cpu_time_s(const std::set<pid_t>& pids) {
    double ns = 0;
    for (const pid_t pid : pids) {
        std::error_code ec;
        for (const auto& task :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::ifstream in(task.path() / "schedstat");
            double task_ns = 0;
            if (in >> task_ns) ns += task_ns;
        }
    }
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
        const double before = cpu_time_s(interpreter);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdle_s));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100 * (cpu_time_s(interpreter) - before) / wall;
    }
}
BENCHMARK(IdleCpuAtThePrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The CPU of every process below launcher (and its own) over seconds, in the
// counters cpu_percent (of one core) and processes.
void measure_tree_cpu(benchmark::State& state, pid_t launcher, double seconds) {
    const std::set<pid_t> pids = process_tree(launcher);
    const double before = tree_cpu_time_s(pids);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent"] = 100 * (tree_cpu_time_s(pids) - before) / wall;
    state.counters["processes"] = double(pids.size());
}

// The launcher with its window, the interpreter and deskmain, left alone.
void IdleCpuOnTheDesktop(benchmark::State& state) {
    BenchPc pc("", BenchPc::Kind::desktop_in_window);
    if (!pc.is_up()) {
        state.SkipWithError("the desktop did not come up in a window (no display, no Xvfb?)");
        return;
    }
    // Left alone: what the window and the desktop still do right after start-up
    // (the first frames, the renderer warming up) is not the idle cost.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state) measure_tree_cpu(state, pc.launcher(), kIdle_s);
}
BENCHMARK(IdleCpuOnTheDesktop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A saver in the window at a scale, all the PC's processes: beside BM_SparkCpu
// and BM_BannerCpu, the same savers headless, it is what the window costs.
void SaverInWindow(benchmark::State& state) {
    const bool is_spark = state.range(0) == 0;
    BenchPc pc(is_spark ? "FUNKEN" : "PLAKAT", BenchPc::Kind::saver_in_window, int(state.range(1)));
    if (!pc.is_up()) {
        state.SkipWithError("the saver did not come up in a window (no display, no Xvfb?)");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past its start
    for (auto _ : state) measure_tree_cpu(state, pc.launcher(), kSaver_s);
    state.SetLabel(std::string(is_spark ? "sparkshow" : "bannershow") + " at scale " +
                   std::to_string(state.range(1)));
}
BENCHMARK(SaverInWindow)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
        const bool is_idle = pc.wait_for_idle(); // it sleeps in its poll, as a desktop at rest does
        state.ResumeTiming();
        if (!is_idle) {
            state.SkipWithError("the program did not come to rest");
            return;
        }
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
