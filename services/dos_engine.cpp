#include "services/dos_engine.hpp"

#include "pc/clock.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/engine_display.hpp"
#include "pc/exec.hpp"
#include "pc/host_files.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "services/engine_link.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace services {

namespace {

// Where things appear inside the sandbox: fixed names, so that no host path
// ever reaches the engine's own command lines.
constexpr const char* kRunInside = "/skavo/run";
constexpr const char* kConfInside = "/skavo/conf";
std::string drive_inside(char letter) {
    return std::string("/skavo/drive/") + char(letter | 0x20);
}
// The images of a drive, each in a directory of its own, under a name that
// says its kind to the engine.
std::string image_dir_inside(char letter, size_t i) {
    return std::string("/skavo/image/") + char(letter | 0x20) + std::to_string(i + 1);
}
std::string image_inside(char letter, size_t i, const std::string& host) {
    const std::optional<pc::DiskImage> kind = pc::disk_image_of(host);
    std::string name = "disk.img";
    if (kind && kind->kind == pc::DiskKind::cdrom)
        name = !kind->is_engine_only                                           ? "disc.iso"
               : pc::upper_text(fs::path(host).extension().string()) == ".CUE" ? "disc.cue"
                                                                               : "disc.bin";
    return image_dir_inside(letter, i) + "/" + name;
}

constexpr int kStart_ms = 60000; // for a new engine's sandbox to come up, on a loaded machine too
// For the hand-over to take its request: a kept engine at once, a new one
// once the engine has started, slowly on a loaded machine.
constexpr int kTakeRequest_ms = 10000;
constexpr int kTakeFirstRequest_ms = 30000;

int64_t now_ms() {
    return pc::monotonic_ns() / 1'000'000;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool write_whole(const std::string& path, std::string_view data) {
    return pc::write_host_file(path, data.data(), data.size()) == pc::DosError::none;
}

std::optional<std::string> read_whole(const std::string& path) {
    const pc::HostBytes read = pc::read_host_file(path);
    if (read.error != pc::DosError::none) return std::nullopt;
    return std::string(read.bytes.begin(), read.bytes.end());
}

// How the engine shows itself: on an X server of the PC's own, kept in its
// home, whose picture the PC's window and remote control show and type into
// from the moment the hand-over has put the PC's screen in place.
struct Display {
    std::string conf;                 // [sdl], [render], [mixer] lines
    std::vector<std::string> args;    // for the sandbox
    std::vector<std::string> command; // in front of the engine's own
};

// The one place the engine's display is chosen; home holds its X server.
Display engine_display(const std::string& home) {
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    const pc::EngineDisplay x =
        pc::engine_display_args(home, !audio || std::string_view(audio) != "dummy");
    Display d;
    d.conf = x.settings;
    d.args = x.sandbox_args;
    d.command = x.command;
    return d;
}

// The engine's configuration: the drives at their letters, its own drive,
// MOUNT locked, then the hand-over (or, bare, the commands given).
std::string engine_conf(const EngineSetup& setup, const Display& display,
                        const std::vector<std::string>* bare) {
    std::ostringstream conf;
    conf << display.conf << "[dosbox]\ncaptures=" << kRunInside << "/CAPTURE\n"
         << setup.settings << "[autoexec]\n@echo off\n";
    for (const char letter : setup.letters)
        conf << "mount " << letter << " " << drive_inside(letter) << "\n";
    // A CD-ROM mounted so gets MSCDEX's services; mounting ends with the
    // secure mode below.
    for (const auto& [letter, image] : setup.images) {
        conf << "imgmount " << letter;
        for (size_t i = 0; i < image.files.size(); ++i)
            conf << " " << image_inside(letter, i, image.files[i]);
        conf << (image.kind == pc::DiskKind::floppy ? " -t floppy\n" : " -t cdrom\n");
    }
    conf << "mount " << setup.own_letter << " " << kRunInside << "\n"
         << "config -securemode\ncls\n";
    if (bare)
        for (const std::string& line : *bare) conf << line << "\n";
    else
        conf << setup.own_letter << ":\nskavorun\n";
    conf << "exit\n";
    return conf.str();
}

// The engine writes to a floppy image it mounts (it cannot mount one it may
// not write): it gets a copy of its own in the engine's home, made once for
// that image as it is, so that the image itself is never written. A copy is
// a floppy's size; a larger image is no floppy and the engine refuses it.
constexpr off_t kLargestFloppy = 4 << 20;
std::string floppy_copy(const std::string& home, const std::string& image, bool is_own) {
    struct stat st {};
    if (stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestFloppy)
        return "";
    const std::string dir = home + "/floppies";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    char name[128];
    std::snprintf(name, sizeof name, "/%s%llx-%llx-%llx-%llx.%llx.img", is_own ? "own-" : "",
                  (unsigned long long)st.st_dev, (unsigned long long)st.st_ino,
                  (unsigned long long)st.st_size, (unsigned long long)st.st_mtim.tv_sec,
                  (unsigned long long)st.st_mtim.tv_nsec);
    const std::string copy = dir + name;
    if (stat(copy.c_str(), &st) == 0) return copy;
    std::error_code ec;
    fs::copy_file(image, copy + ".tmp", fs::copy_options::overwrite_existing, ec);
    if (ec || rename((copy + ".tmp").c_str(), copy.c_str()) != 0) return "";
    return copy;
}

std::vector<std::string> sandbox_args(const EngineSetup& setup, const Display& display,
                                      const std::string& home, const std::string& conf_dir) {
    // No --new-session: the engine leads a session of its own already, with
    // no terminal, and its whole process group is stopped and continued at once.
    std::vector<std::string> argv{setup.sandbox, "--unshare-all", "--die-with-parent",
                                  "--as-pid-1",  "--clearenv",    "--ro-bind",
                                  "/usr",        "/usr"};
    std::error_code ec;
    for (const char* link : {"lib", "lib64", "bin", "sbin"})
        if (fs::is_symlink(std::string("/") + link, ec))
            argv.insert(argv.end(),
                        {"--symlink", std::string("usr/") + link, std::string("/") + link});
    argv.insert(argv.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    // Links into the built programs (the sample's) resolve inside as outside.
    argv.insert(argv.end(), {"--ro-bind", setup.programs_dir, setup.programs_dir});
    for (const char letter : setup.letters)
        argv.insert(argv.end(), {pc::is_read_only_drive(letter) ? "--ro-bind" : "--bind",
                                 *pc::drive_root(letter), drive_inside(letter)});
    for (const auto& [letter, image] : setup.images)
        for (size_t i = 0; i < image.files.size(); ++i) {
            const std::string copy = image.kind == pc::DiskKind::floppy
                                         ? floppy_copy(home, image.files[i], setup.is_own)
                                         : "";
            argv.insert(argv.end(), {copy.empty() ? "--ro-bind" : "--bind",
                                     copy.empty() ? image.files[i] : copy,
                                     image_inside(letter, i, image.files[i])});
            // A cue sheet's tracks beside it, under the names it gives them.
            for (const EngineFile& track : cue_tracks(image.files[i]).files)
                argv.insert(argv.end(), {"--ro-bind", track.host,
                                         image_dir_inside(letter, i) + "/" + track.name});
        }
    // The engine's own drive: a small file system of its own, holding the
    // hand-over and its requests and results, and nothing a program can grow.
    argv.insert(argv.end(),
                {"--size", std::to_string(kEngineDriveBytes), "--tmpfs", kRunInside, "--ro-bind",
                 setup.programs_dir + "/skavorun.com", std::string(kRunInside) + "/SKAVORUN.COM",
                 "--ro-bind", conf_dir, kConfInside});
    // The engine keeps the machine's name, so that it counts among the PC's processes.
    if (const char* machine = std::getenv("SKAVO_MACHINE"))
        argv.insert(argv.end(), {"--setenv", "SKAVO_MACHINE", machine});
    argv.insert(argv.end(), {"--chdir", kRunInside, "--setenv", "HOME", kRunInside, "--setenv",
                             "SDL_AUDIODRIVER", "dummy"});
    argv.insert(argv.end(), display.args.begin(), display.args.end());
    argv.insert(argv.end(), display.command.begin(), display.command.end());
    argv.insert(argv.end(), {setup.engine, "-conf", std::string(kConfInside) + "/dosbox.conf"});
    return argv;
}

// A running engine: the leader of its process group (the sandbox, by the pid
// the PC's programs use) and, by their host pids, the sandbox and the engine.
struct Engine {
    pid_t group = 0;
    pc::ProcessId sandbox{0, 0};
    pc::ProcessId engine{0, 0};
};

bool is_alive(const Engine& e) {
    return e.group > 0 && pc::is_running(e.sandbox) && pc::is_running(e.engine);
}

std::string run_dir(const Engine& e) {
    return "/proc/" + std::to_string(e.engine.pid) + "/root" + kRunInside;
}

// The signal to every process of the engine, while it is the one named.
void signal_engine(const Engine& e, int signal) {
    if (pc::is_running(e.sandbox)) kill(-e.group, signal);
}

void kill_engine(const Engine& e) {
    signal_engine(e, SIGKILL);
    for (int waited = 0; waited < 2000 && (pc::is_running(e.engine) || pc::is_running(e.sandbox));
         waited += 2)
        sleep_ms(2);
}

uint64_t start_time_of(const std::string& stat) {
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    for (int i = 0; i < 20 && in >> field; ++i) {
        if (i == 19) return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

std::optional<pc::ProcessId> process_id(pid_t host_pid) {
    const std::optional<std::string> stat =
        read_whole("/proc/" + std::to_string(host_pid) + "/stat");
    if (!stat) return std::nullopt;
    const uint64_t start = start_time_of(*stat);
    if (start == 0) return std::nullopt;
    return pc::ProcessId{int32_t(host_pid), start};
}

// The sandbox started so that it outlives this process: its parent ends at
// once and the PC's init (or the launcher) adopts it. Only async-signal-safe
// calls between fork and exec.
std::optional<Engine> start_engine(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pc::HostFd from(report[0]);
    pid_t middle = -1;
    {
        // Ours closed once the child has them, so that the report ends with its exec.
        const pc::HostFd to(report[1]);
        const pc::HostFd quiet(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const pc::HostFd nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
        std::fflush(nullptr);
        middle = fork();
        if (middle == 0) {
            const pid_t first_parent = getpid(); // this process, which ends at once
            const pid_t leader = fork();
            if (leader != 0) _exit(leader < 0 ? 1 : 0);
            // Adopted before the sandbox starts: its parent-death signal then
            // follows the PC's init, not a process that is gone at once.
            while (getppid() == first_parent) usleep(100);
            setsid();
            const pid_t self = getpid();
            char stat[512];
            ssize_t got = 0;
            const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                got = read(fd, stat, sizeof stat);
                close(fd);
            }
            if (write(to.get(), &self, sizeof self) < 0 || got <= 0 ||
                write(to.get(), stat, size_t(got)) < 0)
                _exit(127);
            pc::mount_own_proc(); // where the sandbox finds itself
            if (nothing.get() >= 0) dup2(nothing.get(), 0);
            if (quiet.get() >= 0) {
                dup2(quiet.get(), 1);
                dup2(quiet.get(), 2);
            }
            pc::reset_signals_for_exec();
            execve(args[0], args.data(), environ);
            _exit(127);
        }
    }
    if (middle < 0) return std::nullopt;
    pc::wait_program(middle);
    pid_t group = 0;
    std::string stat;
    char buffer[512];
    if (pc::read_host_fully(from.get(), &group, sizeof group).got != sizeof group)
        return std::nullopt;
    for (pc::HostRead r; (r = pc::read_host(from.get(), buffer, sizeof buffer)).got > 0;)
        stat.append(buffer, r.got);
    Engine e;
    e.group = group;
    e.sandbox = {int32_t(std::atoi(stat.c_str())), start_time_of(stat)};
    // The engine is the sandbox's one child, its mounts in place once its
    // own drive holds the hand-over.
    const std::string children = "/proc/" + std::to_string(e.sandbox.pid) + "/task/" +
                                 std::to_string(e.sandbox.pid) + "/children";
    for (const int64_t deadline = now_ms() + kStart_ms; now_ms() < deadline; sleep_ms(1)) {
        if (!pc::is_running(e.sandbox)) break;
        const std::optional<std::string> child = read_whole(children);
        const pid_t pid = child ? pid_t(std::atoi(child->c_str())) : 0;
        if (pid <= 0) continue;
        const std::optional<pc::ProcessId> id = process_id(pid);
        if (!id) continue;
        e.engine = *id;
        struct stat st {};
        if (::stat((run_dir(e) + "/SKAVORUN.COM").c_str(), &st) == 0) return e;
    }
    std::fprintf(stderr, "command: the engine did not come up (%s)\n",
                 pc::is_running(e.sandbox) ? "its sandbox hangs" : "its sandbox ended");
    kill(-e.group, SIGKILL);
    return std::nullopt;
}

std::string engine_record(const Engine& e) {
    return std::to_string(e.group) + " " + std::to_string(e.sandbox.pid) + " " +
           std::to_string(e.sandbox.start_time) + " " + std::to_string(e.engine.pid) + " " +
           std::to_string(e.engine.start_time) + "\n";
}

Engine recorded_engine_at(const std::string& record) {
    Engine e;
    if (const std::optional<std::string> text = read_whole(record)) {
        std::istringstream in(*text);
        long long group = 0, sandbox = 0, engine = 0;
        unsigned long long sandbox_start = 0, engine_start = 0;
        if (in >> group >> sandbox >> sandbox_start >> engine >> engine_start) {
            e.group = pid_t(group);
            e.sandbox = {int32_t(sandbox), sandbox_start};
            e.engine = {int32_t(engine), engine_start};
        }
    }
    return e;
}

Engine recorded_engine(const std::string& home) {
    return recorded_engine_at(home + "/engine");
}

// One program at a time on the PC's engine: an exclusive lock on the home's
// lock file, held by the runner and by its watcher.
class EngineLock {
  public:
    explicit EngineLock(const std::string& home)
        : fd_(open((home + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_.get() >= 0)
            while (flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    bool is_held() const { return fd_.get() >= 0; }

  private:
    pc::HostFd fd_;
};

// What ends the engine when its runner goes before the program's end: a
// child of the runner, waiting on a pipe. A word on it means the program is
// over; the pipe's end without one means the runner was ended from outside,
// and the engine goes with its program. It holds the lock until then.
class Watcher {
  public:
    explicit Watcher(const Engine& e) : fds_(make_pipe()), from_(fds_[0]), to_(fds_[1]) {
        if (to_.get() < 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(to_.get()); // only the runner's end may hold the pipe open
            char word = 0;
            ssize_t got;
            while ((got = read(from_.get(), &word, 1)) < 0 && errno == EINTR) {
            }
            if (got != 1) {
                kill_engine(e);
                set_engine_program(false);
            }
            _exit(0);
        }
    }
    ~Watcher() {
        if (pid_ <= 0) return;
        while (write(to_.get(), "d", 1) < 0 && errno == EINTR) {
        }
        pc::wait_program(pid_);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

  private:
    static std::array<int, 2> make_pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return {-1, -1};
        return {fds[0], fds[1]};
    }
    std::array<int, 2> fds_;
    pc::HostFd from_, to_;
    pid_t pid_ = -1;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The engine for these settings: the kept one when it lives and was made so,
// else a new one (the old one ended).
std::optional<Engine> engine_for(const std::string& home, const std::string& conf,
                                 const std::vector<std::string>& argv, bool is_fresh,
                                 bool& is_new) {
    std::string key = conf;
    for (const std::string& a : argv) key += a + '\0';
    const Engine kept = recorded_engine(home);
    const std::optional<std::string> kept_key = read_whole(home + "/engine.key");
    is_new = !(!is_fresh && is_alive(kept) && kept_key == key);
    if (!is_new) return kept;
    kill_engine(kept);
    unlink((home + "/engine").c_str());
    if (!write_whole(home + "/engine.key", key) || !write_whole(home + "/conf/dosbox.conf", conf))
        return std::nullopt;
    const std::optional<Engine> started = start_engine(argv, home + "/engine.log");
    if (!started) return std::nullopt;
    if (!write_whole(home + "/engine", engine_record(*started))) {
        kill_engine(*started);
        return std::nullopt;
    }
    return started;
}

void say_why_not(const std::string& home, const std::string& why,
                 const char* log_name = "/engine.log") {
    std::fprintf(stderr, "command: %s\n", why.c_str());
    const std::optional<std::string> log = read_whole(home + log_name);
    if (!log) return;
    std::istringstream in(*log);
    std::string line;
    for (int n = 0; n < 20 && std::getline(in, line); ++n)
        std::fprintf(stderr, "command: %s\n", line.c_str());
}

enum class Handed { done, not_taken, broken };

// The request handed to a living engine, and its result waited for: the
// engine continued, then stopped the moment the result is there.
Handed hand_over(const Engine& e, bool is_new, const EngineRun& run, EngineAnswer& answer) {
    std::string& result = answer.result;
    const std::string dir = run_dir(e);
    unlink((dir + "/RESULT").c_str());
    for (const EngineFile& f : run.files_in) {
        std::error_code ec;
        fs::copy_file(f.host, dir + "/" + f.name, fs::copy_options::overwrite_existing, ec);
        if (ec) return Handed::not_taken;
    }
    for (const EngineFile& f : run.files_out)
        if (!write_whole(dir + "/" + f.name, "")) return Handed::not_taken;
    if (!write_whole(dir + "/REQ.TMP", run.request) ||
        rename((dir + "/REQ.TMP").c_str(), (dir + "/REQ").c_str()) != 0)
        return Handed::not_taken;
    const pc::HostFd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (watch.get() >= 0) inotify_add_watch(watch.get(), dir.c_str(), IN_MOVED_TO | IN_DELETE);

    const Watcher watcher(e);
    const uint32_t breaks = engine_break_requests();
    signal_engine(e, SIGCONT);
    const int64_t start = now_ms();
    int64_t break_deadline = -1;
    bool is_taken = false;
    Handed handed = Handed::broken;
    for (;;) {
        if (exists(dir + "/RESULT")) {
            signal_engine(e, SIGSTOP);
            if (const std::optional<std::string> r = read_whole(dir + "/RESULT")) {
                result = *r;
                handed = Handed::done;
            }
            unlink((dir + "/RESULT").c_str());
            break;
        }
        if (!is_alive(e)) {
            handed = is_taken ? Handed::broken : Handed::not_taken;
            break;
        }
        // Taken, the program's screen is in place: from now on it is what runs.
        if (!is_taken && !exists(dir + "/REQ")) {
            is_taken = true;
            set_engine_program(true);
        }
        const int64_t now = now_ms();
        if (!is_taken && now - start > (is_new ? kTakeFirstRequest_ms : kTakeRequest_ms)) {
            handed = Handed::not_taken;
            break;
        }
        if (break_deadline < 0 && engine_break_requests() != breaks)
            break_deadline = now + kBreakGrace_ms;
        if (break_deadline >= 0 && now >= break_deadline) {
            answer.is_after_break = true;
            break;
        }
        pollfd p{watch.get(), POLLIN, 0};
        // The result and the request taken wake this at once; a death or a
        // break is seen within a tenth of a second.
        if (poll(&p, 1, 100) > 0) {
            char events[4096];
            while (read(watch.get(), events, sizeof events) > 0) {
            }
        }
    }
    if (handed != Handed::done) kill_engine(e);
    if (handed == Handed::done)
        for (const EngineFile& f : run.files_out) {
            const std::optional<std::string> out = read_whole(dir + "/" + f.name);
            const pc::HostFd fd(open(f.host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            if (out && fd.get() >= 0) pc::write_host(fd.get(), out->data(), out->size());
        }
    for (const std::vector<EngineFile>* files : {&run.files_in, &run.files_out})
        for (const EngineFile& f : *files) unlink((dir + "/" + f.name).c_str());
    set_engine_program(false);
    return handed;
}

// A program's own engine shares the home's display with the kept engine:
// while it runs, the kept one's X server directories are set aside (its X
// server keeps them open by their place in the file system, not by name),
// and fresh ones made. What the own engine made is removed after it.
constexpr const char* kSetAside = "/kept";
constexpr const char* kOwnRecord = "/own-engine";
constexpr const char* kOwnConf = "/own-conf";
constexpr const char* kDisplayDirs[] = {"/x11", "/screen"};

bool bring_back_kept(const std::string& home) {
    std::error_code ec;
    if (!exists(home + kOwnRecord) && !exists(home + kSetAside)) return true;
    kill_engine(recorded_engine_at(home + kOwnRecord));
    // Each directory set aside comes back; one that is not was never moved,
    // or is back already, and stays while the kept engine lives.
    const bool is_kept_alive = is_alive(recorded_engine(home));
    for (const char* dir : kDisplayDirs) {
        if (exists(home + kSetAside + dir)) {
            fs::remove_all(home + dir, ec);
            if (rename((home + kSetAside + dir).c_str(), (home + dir).c_str()) != 0) return false;
        } else if (!is_kept_alive) {
            fs::remove_all(home + dir, ec);
        }
    }
    fs::remove_all(home + kSetAside, ec);
    fs::remove_all(home + kOwnConf, ec);
    for (const auto& e : fs::directory_iterator(home + "/floppies", ec))
        if (e.path().filename().string().starts_with("own-")) fs::remove(e.path(), ec);
    unlink((home + kOwnRecord).c_str());
    return pc::make_engine_home(home);
}

EngineAnswer run_on_own_engine(const std::string& home, const EngineSetup& setup,
                               const EngineRun& run) {
    EngineAnswer answer;
    // Recorded before anything is set aside, so that an end from outside at
    // any point leaves what bring_back_kept puts right.
    if (!write_whole(home + kOwnRecord, "")) return answer;
    if (is_alive(recorded_engine(home))) {
        if (mkdir((home + kSetAside).c_str(), 0700) != 0) return answer;
        for (const char* dir : kDisplayDirs)
            if (rename((home + dir).c_str(), (home + kSetAside + dir).c_str()) != 0) {
                bring_back_kept(home);
                return answer;
            }
    }
    const std::string conf_dir = home + kOwnConf;
    const Display display = engine_display(home);
    std::optional<Engine> e;
    if (pc::make_engine_home(home) && (mkdir(conf_dir.c_str(), 0700) == 0 || errno == EEXIST) &&
        write_whole(conf_dir + "/dosbox.conf", engine_conf(setup, display, nullptr)))
        e = start_engine(sandbox_args(setup, display, home, conf_dir), home + "/own.log");
    if (e && write_whole(home + kOwnRecord, engine_record(*e))) {
        const Handed handed = hand_over(*e, true, run, answer);
        if (handed == Handed::not_taken)
            say_why_not(home, "the engine did not take the program", "/own.log");
        answer.end = handed == Handed::done     ? EngineEnd::done
                     : handed == Handed::broken ? EngineEnd::broken
                                                : EngineEnd::not_started;
    } else {
        say_why_not(home, "the engine could not be started", "/own.log");
    }
    if (e) kill_engine(*e);
    bring_back_kept(home);
    return answer;
}

} // namespace

CueTracks cue_tracks(const std::string& image) {
    CueTracks tracks;
    if (pc::upper_text(fs::path(image).extension().string()) != ".CUE") return tracks;
    std::error_code ec;
    // A cue sheet is a few lines; anything larger is none.
    if (fs::file_size(image, ec) > 64 * 1024 || ec) {
        tracks.missing = fs::path(image).filename().string();
        return tracks;
    }
    const std::string dir = fs::path(image).parent_path().string();
    std::istringstream in(read_whole(image).value_or(""));
    for (std::string line; std::getline(in, line);) {
        std::string text = pc::trim(line);
        if (pc::upper_text(text.substr(0, 5)) != "FILE ") continue;
        text = pc::trim(text.substr(5));
        std::string name;
        if (!text.empty() && text[0] == '"') {
            name = text.substr(1, text.find('"', 1) - 1);
        } else {
            name = text.substr(0, text.find(' '));
        }
        const std::string found =
            name.find_first_of("/\\") == std::string::npos && name != "." && name != ".."
                ? pc::find_entry(dir, name)
                : "";
        struct stat st {};
        // The track itself, no link that may lead anywhere.
        if (found.empty() || lstat((dir + "/" + found).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            tracks.files.clear();
            tracks.missing = name.empty() ? "FILE" : name;
            return tracks;
        }
        tracks.files.push_back({dir + "/" + found, name});
    }
    return tracks;
}

EngineAnswer run_in_engine(const EngineSetup& setup, const EngineRun& run) {
    EngineAnswer answer;
    const std::string home = engine_home();
    if (!pc::make_engine_home(home)) {
        std::fprintf(stderr, "command: %s is not a private directory of this user\n", home.c_str());
        return answer;
    }
    const EngineLock lock(home);
    if (!lock.is_held()) return answer;
    // An own engine whose runner was ended from outside: the kept one back.
    if (!bring_back_kept(home)) return answer;
    if (setup.is_own) return run_on_own_engine(home, setup, run);
    const Display display = engine_display(home);
    const std::string conf_dir = home + "/conf";
    if (mkdir(conf_dir.c_str(), 0700) != 0 && errno != EEXIST) return answer;
    const std::string conf = engine_conf(setup, display, nullptr);
    const std::vector<std::string> argv = sandbox_args(setup, display, home, conf_dir);
    // An engine that does not come up or cannot take the request is replaced
    // once, and the program told nothing of it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool is_new = false;
        const std::optional<Engine> e = engine_for(home, conf, argv, attempt > 0, is_new);
        if (!e) {
            say_why_not(home, "the engine could not be started");
            if (attempt == 0) continue;
            return answer;
        }
        const Handed handed = hand_over(*e, is_new, run, answer);
        if (handed == Handed::not_taken) {
            if (attempt == 0) continue;
            say_why_not(home, "the engine did not take the program");
            return answer;
        }
        answer.end = handed == Handed::done ? EngineEnd::done : EngineEnd::broken;
        if (handed == Handed::broken) {
            kill_engine(*e);
            unlink((home + "/engine").c_str());
        }
        return answer;
    }
    return answer;
}

int run_bare_engine(const EngineSetup& setup, const std::vector<std::string>& commands) {
    const char* scratch = std::getenv("SKAVO_SCRATCH");
    std::string dir = std::string(scratch && *scratch ? scratch : "/tmp") + "/engine-XXXXXX";
    if (!mkdtemp(dir.data()) || !pc::make_engine_home(dir)) return -1;
    const Display display = engine_display(dir);
    int status = -1;
    if (write_whole(dir + "/dosbox.conf", engine_conf(setup, display, &commands))) {
        const pc::HostFd quiet(
            open((dir + "/engine.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        pc::SpawnOptions options;
        options.output_fd = quiet.get();
        options.has_own_proc = true; // the sandbox finds itself in /proc
        std::fflush(nullptr);
        const pid_t pid =
            pc::spawn_program(setup.sandbox, sandbox_args(setup, display, dir, dir), options).pid;
        status = pid < 0 ? -1 : pc::wait_program(pid);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}

int64_t engine_cpu_ns(const std::string& home) {
    Engine e = recorded_engine_at(home + kOwnRecord);
    if (!is_alive(e)) e = recorded_engine(home);
    if (!is_alive(e)) return -1;
    // Its first field: the time on a CPU, in nanoseconds.
    const std::optional<std::string> stat =
        read_whole("/proc/" + std::to_string(e.engine.pid) + "/schedstat");
    if (!stat) return -1;
    char* end = nullptr;
    const long long ns = std::strtoll(stat->c_str(), &end, 10);
    return end == stat->c_str() ? -1 : int64_t(ns);
}

void end_engine() {
    const std::string home = engine_home();
    kill_engine(recorded_engine_at(home + kOwnRecord));
    kill_engine(recorded_engine(home));
    std::error_code ec;
    fs::remove_all(home, ec);
}

} // namespace services
