// Drives at scale: the interpreter's COPY of a directory of one-byte files into
// an empty one (the real interpreter, headless, on a machine file of its own),
// cp of the same files as the reference, its DIR, REN and DEL of them, and one
// lookup of a missing name in a directory of 10 000 beside the same lookup in a
// directory of 10.
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/machine.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string bin_dir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// count one-byte files F000000.DAT... in dir (with long names "000000 Langer
// Name.text"..., which DOS is shown by aliases), made anew; false when one cannot be.
bool fill_directory(const std::string& dir, int count, bool has_long_names = false) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!fs::create_directories(dir, ec)) return false;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, has_long_names ? "/%06d Langer Name.text" : "/F%06d.DAT",
                      i);
        const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool is_written = fd >= 0 && write(fd, "x", 1) == 1;
        if (fd >= 0) close(fd);
        if (!is_written) return false;
    }
    return true;
}

// A drive C: with SRC holding count one-byte files; removed afterwards.
class ManyFiles {
  public:
    explicit ManyFiles(int count) : count_(count) {
        std::string pattern = (fs::temp_directory_path() / "skavo-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        is_made_ = fill_directory(c() + "/SRC", count) && make_system_drive();
    }
    ~ManyFiles() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    ManyFiles(const ManyFiles&) = delete;
    ManyFiles& operator=(const ManyFiles&) = delete;

    bool is_made() const { return is_made_; }
    std::string c() const { return root_ + "/c"; }
    std::string z() const { return root_ + "/z"; }
    std::string machine() const { return root_ + "/machine"; }
    // DST, empty again.
    bool empty_destination() const {
        std::error_code ec;
        fs::remove_all(c() + "/DST", ec);
        return fs::create_directory(c() + "/DST", ec);
    }
    // WORK, with the files again.
    bool fill_work(bool has_long_names = false) const {
        return fill_work_with(count_, has_long_names);
    }
    bool fill_work_with(int count, bool has_long_names) const {
        return fill_directory(c() + "/WORK", count, has_long_names);
    }

  private:
    // Z: as the launcher makes it: links to the built programs, read-only.
    bool make_system_drive() const {
        std::error_code ec;
        if (!fs::create_directory(z(), ec)) return false;
        for (const char* link : {"COMMAND.COM=command", "DESKMAIN.EXE=deskmain"}) {
            const std::string_view both = link;
            const size_t eq = both.find('=');
            fs::create_symlink(bin_dir() + "/" + std::string(both.substr(eq + 1)),
                               z() + "/" + std::string(both.substr(0, eq)), ec);
            if (ec) return false;
        }
        return true;
    }

    int count_;
    std::string root_;
    bool is_made_ = true;
};

// A variable of this process set for the interpreter it starts, put back afterwards.
class Setting {
  public:
    Setting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~Setting() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The time of one run of a program, or nullopt when it failed.
std::optional<double> run_seconds(const std::string& program,
                                  const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = pc::spawn_program(program, argv).pid;
    if (pid <= 0 || pc::wait_program(pid) != 0) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double children_seconds(bool is_system) {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const timeval& t = is_system ? usage.ru_stime : usage.ru_utime;
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Time and per-file time of each run, what prepare makes anew outside the
// time; and how the working process's CPU time splits between itself and the kernel.
template <class Prepare, class Run>
void measure_many(benchmark::State& state, Prepare prepare, Run run) {
    const auto count = double(state.range(0));
    const double user_before = children_seconds(false), system_before = children_seconds(true);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool is_prepared = prepare();
        state.ResumeTiming();
        const std::optional<double> seconds = is_prepared ? run() : std::nullopt;
        if (!seconds) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(*seconds);
        total += *seconds;
    }
    const double files_done = double(state.iterations()) * count;
    state.counters["per_file_us"] = total / files_done * 1e6;
    state.counters["user_us"] = (children_seconds(false) - user_before) / files_done * 1e6;
    state.counters["system_us"] = (children_seconds(true) - system_before) / files_done * 1e6;
}

// The interpreter's "/C line" on the files' drive, headless, its time each
// run; prepare makes the files anew outside the time.
template <class Prepare>
void interpreter_on_many(benchmark::State& state, const char* line, Prepare prepare) {
    const ManyFiles files(int(state.range(0)));
    if (!files.is_made()) {
        state.SkipWithError("cannot make the files");
        return;
    }
    std::optional<pc::Machine> machine;
    try {
        machine.emplace(pc::Machine::create(files.machine(), true));
    } catch (const pc::MachineError& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Setting machine_setting("SKAVO_MACHINE", files.machine());
    // The drives of a user's prompt: C: and the read-only system drive Z:.
    const Setting drives_setting("SKAVO_DRIVES", "C=" + files.c() + ";Z=" + files.z());
    const Setting read_only_setting("SKAVO_READ_ONLY_DRIVES", "Z");
    const Setting pwd_setting("PWD", files.c());
    const std::string here = fs::current_path().string();
    fs::current_path(files.c());
    const std::string interpreter = bin_dir() + "/command";
    measure_many(
        state, [&] { return prepare(files); },
        [&] {
            return run_seconds(interpreter, {"C:\\COMMAND.COM", "/C", line});
        });
    fs::current_path(here);
    unlink(files.machine().c_str());
}

void BM_CopyManyFiles(benchmark::State& state) {
    interpreter_on_many(state, "COPY SRC\\*.* DST",
                        [](const ManyFiles& files) { return files.empty_destination(); });
}
BENCHMARK(BM_CopyManyFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// The other walks of a directory, at the same sizes: each file's cost must not
// grow with the directory either.
void BM_DirManyFiles(benchmark::State& state) {
    interpreter_on_many(state, "DIR SRC", [](const ManyFiles&) { return true; });
}
BENCHMARK(BM_DirManyFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// Long names, each shown by an alias counted among the names before it.
void BM_DirManyLongNames(benchmark::State& state) {
    interpreter_on_many(state, "DIR WORK", [is_made = false](const ManyFiles& files) mutable {
        return is_made || (is_made = files.fill_work(true));
    });
}
BENCHMARK(BM_DirManyLongNames)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

void BM_RenameManyFiles(benchmark::State& state) {
    interpreter_on_many(state, "REN WORK\\*.DAT *.BAK",
                        [](const ManyFiles& files) { return files.fill_work(); });
}
BENCHMARK(BM_RenameManyFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

void BM_DeleteManyFiles(benchmark::State& state) {
    interpreter_on_many(state, "DEL WORK\\*.DAT",
                        [](const ManyFiles& files) { return files.fill_work(); });
}
BENCHMARK(BM_DeleteManyFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// The host's own rename loop over the same files: readdir, and rename each
// F*.DAT to F*.BAK.
void BM_RenameLoopManyFiles(benchmark::State& state) {
    const ManyFiles files(0);
    const std::string work = files.c() + "/WORK";
    measure_many(
        state, [&] { return files.fill_work_with(int(state.range(0)), false); },
        [&]() -> std::optional<double> {
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(work))
                names.push_back(entry.path().filename().string());
            for (const std::string& name : names) {
                std::string to = name;
                to.replace(to.size() - 3, 3, "BAK");
                if (rename((work + "/" + name).c_str(), (work + "/" + to).c_str()) != 0)
                    return std::nullopt;
            }
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
}
BENCHMARK(BM_RenameLoopManyFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// The host's own cp of the same files into an empty directory.
void BM_CpManyFiles(benchmark::State& state) {
    const ManyFiles files(int(state.range(0)));
    if (!files.is_made()) {
        state.SkipWithError("cannot make the files");
        return;
    }
    measure_many(
        state, [&] { return files.empty_destination(); },
        [&] {
            return run_seconds("/bin/cp",
                               {"cp", "-r", "--", files.c() + "/SRC/.", files.c() + "/DST"});
        });
}
BENCHMARK(BM_CpManyFiles)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// One lookup of a name that is not there, in a directory of range(0) files.
void resolve_missing(benchmark::State& state) {
    const ManyFiles files(int(state.range(0)));
    if (!files.is_made()) {
        state.SkipWithError("cannot make the files");
        return;
    }
    pc::set_drives("C=" + files.c());
    for (auto _ : state) {
        const pc::HostPath found = pc::resolve("C:\\SRC\\MISSING.TXT");
        if (found.error != pc::DosError::none || found.exists) {
            state.SkipWithError("the missing name was found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    pc::set_drives("");
}

void BM_ResolveInBigDirectory(benchmark::State& state) {
    resolve_missing(state);
}
BENCHMARK(BM_ResolveInBigDirectory)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One lookup of a long name by its alias among range(0) long names.
void resolve_alias(benchmark::State& state) {
    const ManyFiles files(0);
    if (!files.fill_work_with(int(state.range(0)), true)) {
        state.SkipWithError("cannot make the files");
        return;
    }
    pc::set_drives("C=" + files.c());
    for (auto _ : state) {
        const pc::HostPath found = pc::resolve("C:\\WORK\\000005~1.TEX");
        if (found.error != pc::DosError::none || !found.exists) {
            state.SkipWithError("the alias was not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    pc::set_drives("");
}

void BM_ResolveAliasInBigDirectory(benchmark::State& state) {
    resolve_alias(state);
}
BENCHMARK(BM_ResolveAliasInBigDirectory)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ResolveAliasInSmallDirectory(benchmark::State& state) {
    resolve_alias(state);
}
BENCHMARK(BM_ResolveAliasInSmallDirectory)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_ResolveInSmallDirectory(benchmark::State& state) {
    resolve_missing(state);
}
BENCHMARK(BM_ResolveInSmallDirectory)->Arg(10)->Unit(benchmark::kMicrosecond);

} // namespace
