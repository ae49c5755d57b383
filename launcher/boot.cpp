// skavo: one virtual PC, its drives, the window or none, and the command
// interpreter as its first program.
#include "launcher/launcher.hpp"
#include "pc/cp437.hpp"
#include "pc/drives.hpp"
#include "pc/engine_display.hpp"
#include "pc/engine_screen.hpp"
#include "pc/exec.hpp"
#include "pc/install_tree.hpp"
#include "pc/machine.hpp"
#include "pc/png.hpp"
#include "pc/window.hpp"
#include "services/disk_image_files.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr const char* kComspec = "Z:\\COMMAND.COM";
constexpr const char* kAutoexec = "C:\\AUTOEXEC.BAT";
constexpr const char* kDefaultSearchPath = "Z:\\;C:\\;C:\\SKAVO";
constexpr char kSystemDrive = 'Z'; // the built programs, read-only
constexpr int kGrace_ms = 1000;    // between asking the programs to end and making them

// $XDG_RUNTIME_DIR/skavo or /tmp/skavo-UID: ours alone, or refused.
std::optional<std::string> private_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Taken absolute now: the launcher moves into C: before it removes what it made here.
    std::error_code ec;
    std::string dir = runtime && *runtime && fs::is_directory(runtime)
                          ? fs::absolute(std::string(runtime) + "/skavo", ec).string()
                          : "/tmp/skavo-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "skavo: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        std::fprintf(stderr, "skavo: %s is not a private directory of this user\n", dir.c_str());
        return std::nullopt;
    }
    return dir;
}

// A directory of one PC in the private directory, made at the start and
// removed at the end: the system drive (links to the built programs), the
// scratch room of its programs. Those of launchers killed outright are
// removed by the next start.
class PcDirectory {
  public:
    explicit PcDirectory(std::string prefix) : prefix_(std::move(prefix)) {}
    bool make(const std::string& private_dir) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(private_dir, ec)) {
            const std::string name = e.path().filename().string();
            if (!name.starts_with(prefix_)) continue;
            const pid_t owner = pid_t(std::atol(name.c_str() + prefix_.size()));
            if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) remove(e.path().string());
        }
        dir_ = private_dir + "/" + prefix_ + std::to_string(getpid());
        remove(dir_);
        if (mkdir(dir_.c_str(), 0700) != 0) {
            std::fprintf(stderr, "skavo: cannot make %s: %s\n", dir_.c_str(), std::strerror(errno));
            dir_.clear();
            return false;
        }
        return true;
    }
    // No program of the PC writes it; the mode says so to the host as well.
    void close_for_writing() const { chmod(dir_.c_str(), 0500); }
    const std::string& dir() const { return dir_; }
    ~PcDirectory() {
        if (!dir_.empty()) remove(dir_);
    }

  private:
    static void remove(const std::string& dir) {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec))
                fs::permissions(e.path(), fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string prefix_;
    std::string dir_;
};

pc::MachineBlock* powered_block = nullptr;

// Any of these switches the PC off; the main flow then ends everything.
void on_signal(int) {
    if (!powered_block) return;
    powered_block->is_powered.store(0, std::memory_order_release);
    pc::notify_input(*powered_block);
}

void switch_off(pc::MachineBlock& b) {
    b.is_powered.store(0, std::memory_order_release);
    pc::notify_input(b);
}

void end_programs(pid_t group) {
    if (kill(-group, SIGTERM) != 0) return;
    for (int waited = 0; waited < kGrace_ms; waited += 10) {
        if (kill(-group, 0) != 0 && errno == ESRCH) return;
        usleep(10'000);
    }
    kill(-group, SIGKILL);
}

// The launcher's living children: once the interpreter has ended, the
// programs that left its process group (a session of their own, say) and
// came to us when their parent ended.
std::vector<pid_t> living_children() {
    std::vector<pid_t> found;
    const pid_t self = getpid();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = pid_t(std::atol(name.c_str()));
        char state = 0;
        int parent = 0;
        if (std::sscanf(pc::process_fields(pid).c_str(), "%c %d", &state, &parent) == 2 &&
            parent == self && state != 'Z' && state != 'X')
            found.push_back(pid);
    }
    return found;
}

// They end with the PC too: asked first, then made. The orphans of each come
// to us in turn and are found on the next look.
void end_strays() {
    for (int waited = 0; waited <= 2 * kGrace_ms; waited += 10) {
        const std::vector<pid_t> left = living_children();
        if (left.empty()) return;
        for (const pid_t pid : left) {
            kill(pid, waited < kGrace_ms ? SIGTERM : SIGKILL);
            kill(pid, SIGCONT); // a stopped one (the DOS engine between programs) hears it
        }
        usleep(10'000);
    }
}

// The files of the PC's DOS engine (its processes ended with the PC's).
void remove_engine_home(const std::string& machine_path) {
    std::error_code ec;
    fs::remove_all(pc::engine_home(machine_path), ec);
}

// The engine homes of PCs whose launchers were killed outright: a launcher's
// own machine file names it, and no later launcher takes that file over.
void remove_stale_engine_homes(const std::string& private_dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(private_dir, ec)) {
        const std::string home = e.path().string();
        if (!home.ends_with(".engine")) continue;
        bool is_live = false;
        try {
            const std::string machine = home.substr(0, home.size() - 7);
            is_live = pc::is_running(pc::Machine::attach(machine).block().launcher);
        } catch (const pc::MachineError&) {
        }
        if (!is_live) fs::remove_all(home, ec);
    }
}

// A machine file that is there already is replaced only when it is a PC's
// whose launcher is gone (killed outright, it could not remove it); any other
// file is refused, with why.
bool replace_stale(const std::string& path) {
    struct stat before {};
    std::string why;
    try {
        if (lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
            throw pc::MachineError("not a Skavo machine file: " + path);
        const pc::Machine old = pc::Machine::attach(path);
        const pc::ProcessId launcher = old.block().launcher;
        if (pc::is_running(launcher)) {
            std::fprintf(stderr,
                         "skavo: machine file %s belongs to the running PC of skavo pid %d\n",
                         path.c_str(), int(launcher.pid));
            return false;
        }
        // Still the file just looked at, not one a new launcher put there meanwhile.
        struct stat now {};
        if (lstat(path.c_str(), &now) != 0 || now.st_dev != before.st_dev ||
            now.st_ino != before.st_ino) {
            why = "it changed while it was looked at";
        } else if (remove_engine_home(path), unlink(path.c_str()) != 0) {
            why = std::string("cannot remove it: ") + std::strerror(errno);
        } else {
            std::fprintf(stderr, "skavo: replacing %s, left over by skavo pid %d\n", path.c_str(),
                         int(launcher.pid));
            return true;
        }
    } catch (const pc::MachineError& e) {
        why = e.what();
    }
    std::fprintf(stderr,
                 "skavo: machine file %s exists (%s): is another PC running on it? If "
                 "not, remove the file\n",
                 path.c_str(), why.c_str());
    return false;
}

// The launcher's status for an interpreter that ended by itself: 0 for a
// clean end, else its own status or 128 + the signal, once said on stderr.
int interpreter_failure(int raw) {
    if (WIFEXITED(raw)) {
        const int code = WEXITSTATUS(raw);
        if (code != 0)
            std::fprintf(stderr, "skavo: the command interpreter %s ended with status %d\n",
                         kComspec, code);
        return code;
    }
    if (WIFSIGNALED(raw)) {
        const int signal = WTERMSIG(raw);
        std::fprintf(stderr, "skavo: the command interpreter %s was ended by signal %d (%s)\n",
                     kComspec, signal, strsignal(signal));
        return 128 + signal;
    }
    return 0;
}

// Absolute once, here: the launcher changes into C: before it removes the
// file at the end, and a relative name would then be one of the user's files there.
std::optional<std::string> machine_file_path(const std::string& named,
                                             const std::string& private_dir) {
    if (named.empty()) return private_dir + "/machine-" + std::to_string(getpid());
    std::error_code ec;
    std::string path = fs::absolute(named, ec).string();
    if (ec) {
        std::fprintf(stderr, "skavo: --machine %s: %s\n", named.c_str(), ec.message().c_str());
        return std::nullopt;
    }
    return path;
}

// The PC's drives: those named, the launcher's own C: and A: (locked, seeded
// from the sample) and the system drive of links to the built programs,
// with the scratch room of its programs. What this made goes at its end.
struct PcDrives {
    pc::DriveMap drives;
    DriveLocks locks;
    PcDirectory system_drive{"system-"};
    PcDirectory scratch{"scratch-"};
    std::string setting;   // as SKAVO_DRIVES has it
    std::string read_only; // the letters of the drives never written
    std::string images;    // as SKAVO_DRIVE_IMAGES has it

    bool make(const pc::DriveMap& named, const pc::DiskImages& named_images,
              const std::string& private_dir, const std::string& machine_path) {
        // A drive the user named is theirs: nothing is seeded, linked or locked there.
        drives = named;
        if (!add_images(named_images)) return false;
        pc::DriveMap owned;
        std::error_code ec;
        for (const char letter : pc::kOwnDrives) {
            if (drives.count(letter) || named_images.count(letter)) continue;
            const std::string dir = fs::absolute(pc::own_drive_directory(letter), ec).string();
            if (!locks.take(letter, dir, machine_path)) return false;
            if (!seed_drive(pc::sample_drive_directory(letter), dir)) return false;
            drives[letter] = owned[letter] = fs::canonical(dir, ec).string();
        }
        if (!scratch.make(private_dir)) return false;
        remove_stale_engine_homes(private_dir);
        if (!drives.count(kSystemDrive)) {
            if (!system_drive.make(private_dir)) return false;
            drives[kSystemDrive] = owned[kSystemDrive] = system_drive.dir();
            read_only += kSystemDrive;
        }
        link_programs(programs_manifest(), pc::program_directory(), owned);
        system_drive.close_for_writing();
        setting = pc::drives_setting(drives);
        pc::set_drives(setting, read_only);
        return true;
    }
    // Each image's files as a read-only drive, unpacked before the PC starts;
    // an image the PC's side cannot read is the engine's alone.
    bool add_images(const pc::DiskImages& named) {
        if (const std::string fault = services::add_image_drives(named, drives, read_only);
            !fault.empty()) {
            std::fprintf(stderr, "skavo: %s\n", pc::cp437_to_utf8(fault).c_str());
            return false;
        }
        images = pc::disk_images_setting(named);
        return true;
    }
    static std::string programs_manifest() { return pc::sample_directory() + "/programs.txt"; }
};

// The interpreter's host file, when the system drive has it and it is a program.
std::optional<std::string> find_interpreter() {
    const pc::HostPath interpreter = pc::resolve(kComspec);
    if (!interpreter.exists || !pc::is_program_image(pc::program_image_kind(interpreter.host))) {
        std::fprintf(stderr,
                     "skavo: no command interpreter at %s (%s): build it, or check %s names it\n",
                     kComspec, interpreter.host.c_str(), PcDrives::programs_manifest().c_str());
        return std::nullopt;
    }
    return interpreter.host;
}

std::optional<pc::Machine> make_machine(const std::string& path, bool is_manual_clock) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)) && !replace_stale(path)) return std::nullopt;
    try {
        return pc::Machine::create(path, is_manual_clock);
    } catch (const pc::MachineError& e) {
        std::fprintf(stderr, "skavo: %s\n", e.what());
        return std::nullopt;
    }
}

void switch_off_on_signals(pc::MachineBlock& block) {
    powered_block = &block;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

// What the PC's programs find: their PC, its drives and its interpreter.
void set_environment(const std::string& machine_path, const PcDrives& drives, bool is_headless) {
    setenv("SKAVO_MACHINE", machine_path.c_str(), 1);
    setenv("SKAVO_SCRATCH", drives.scratch.dir().c_str(), 1);
    setenv("SKAVO_DRIVES", drives.setting.c_str(), 1);
    setenv("SKAVO_READ_ONLY_DRIVES", drives.read_only.c_str(), 1);
    setenv("SKAVO_DRIVE_IMAGES", drives.images.c_str(), 1);
    setenv("COMSPEC", kComspec, 1);
    setenv("SKAVO_PATH", kDefaultSearchPath, 0);
    // A PC without a window makes no sound either: the player plays to SDL's
    // silent device, unless the caller named a sound driver.
    if (is_headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Programs start in the root of C:, as the PC boots there.
bool enter_drive_c(const pc::DriveMap& drives) {
    const std::string c_root = drives.at('C');
    if (chdir(c_root.c_str()) != 0) {
        std::fprintf(stderr, "skavo: cannot enter %s: %s\n", c_root.c_str(), std::strerror(errno));
        return false;
    }
    setenv("PWD", c_root.c_str(), 1);
    return true;
}

// The interpreter runs the start command, else C:'s AUTOEXEC.BAT when there
// is one, and then shows its prompt.
std::vector<std::string> interpreter_arguments(const std::string& start_command) {
    std::vector<std::string> args{kComspec};
    std::string start = pc::utf8_to_cp437(start_command);
    if (start.empty() && pc::resolve(kAutoexec).exists) start = kAutoexec;
    if (!start.empty()) {
        args.emplace_back("/K");
        args.push_back(start);
    }
    return args;
}

// The interpreter and every program of the PC, reaped as they end. When the
// interpreter ends (EXIT at its prompt) the PC is switched off.
class PcPrograms {
  public:
    explicit PcPrograms(pc::MachineBlock& block) : block_(block) {}
    PcPrograms(const PcPrograms&) = delete;
    PcPrograms& operator=(const PcPrograms&) = delete;
    ~PcPrograms() {
        if (reaper_.joinable()) reaper_.detach();
    }

    pc::Spawned start(const std::string& interpreter, const std::vector<std::string>& args,
                      const DriveLocks& locks) {
        // Programs whose parent has ended come to us, so that none is left unreaped.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // A file size limit (ulimit -f) is met by the PC's programs as a full disk,
        // with its message, not as a signal that ends them without a word. They
        // inherit the setting.
        signal(SIGXFSZ, SIG_IGN);
        Isolation isolation;
        const pc::Spawned started =
            start_interpreter(interpreter, args, locks.fds(), kGrace_ms, isolation);
        if (started.pid < 0) return started;
        group_ = started.pid;
        reaper_ = std::thread([this, group = group_] {
            for (;;) {
                int raw = 0;
                const pid_t pid = waitpid(-1, &raw, 0);
                if (pid < 0 && errno == EINTR) continue;
                if (pid < 0) return;
                if (pid == group) {
                    // How it ended counts only when it ended by itself, not by our ending it.
                    if (!is_ending_programs_) interpreter_end_ = raw;
                    switch_off(block_);
                    is_interpreter_gone_ = true;
                }
            }
        });
        return started;
    }

    // Every program ended, asked first, then made: 0, or how an interpreter
    // that ended by itself failed.
    int end() {
        switch_off(block_);
        is_ending_programs_ = true;
        end_programs(group_);
        while (!is_interpreter_gone_) usleep(1000);
        end_strays();
        const int failed = interpreter_failure(interpreter_end_);
        // Still reaping what escaped the group; the process ends around it.
        reaper_.detach();
        return failed;
    }

  private:
    pc::MachineBlock& block_;
    pid_t group_ = -1;
    std::atomic<bool> is_interpreter_gone_ = false;
    std::atomic<bool> is_ending_programs_ = false;
    std::atomic<int> interpreter_end_ = 0; // raw wait status, when it ended by itself
    std::thread reaper_;
};

// The window until the PC is switched off, or without one the wait for
// that. False when no window could be opened.
bool run_until_off(pc::MachineBlock& block, const BootOptions& options,
                   const std::string& machine_path) {
    if (options.is_headless) {
        // Keys typed while a DOS program's engine shows are its engine's.
        std::unique_ptr<pc::EngineScreen> engine;
        while (block.is_powered.load(std::memory_order_acquire)) {
            const uint32_t seen = block.counters.input_generation.load(std::memory_order_acquire);
            if (!block.is_powered.load(std::memory_order_acquire)) break;
            if (!pc::engine_shown(block))
                engine.reset();
            else if (!engine)
                engine = pc::EngineScreen::connect(pc::engine_home(machine_path), false);
            if (engine && block.keyboard.head.load() != block.keyboard.tail.load() &&
                !pc::hand_over_keys(block, *engine))
                engine.reset();
            // An engine that does not answer yet is asked again soon.
            pc::wait_for_input(block, seen,
                               pc::engine_shown(block) && !engine ? 20'000'000 : 500'000'000);
        }
        return true;
    }
    pc::WindowOptions window;
    window.scale = options.scale;
    window.is_fullscreen = options.is_fullscreen;
    window.screenshot_dir = pc::screenshot_directory();
    window.engine_home = pc::engine_home(machine_path);
    if (pc::run_window(block, window)) return true;
    std::fputs("skavo: no window could be opened; use --headless to run without one\n", stderr);
    return false;
}

} // namespace

int boot_main(int argc, char** argv) {
    const BootOptions options = read_boot_options(argc, argv);
    const std::optional<std::string> private_dir = private_directory();
    if (!private_dir) return 1;
    const std::optional<std::string> machine_path =
        machine_file_path(options.machine, *private_dir);
    if (!machine_path) return 1;

    PcDrives drives;
    if (!drives.make(options.drives, options.images, *private_dir, *machine_path)) return 1;
    const std::optional<std::string> interpreter = find_interpreter();
    if (!interpreter) return 1;
    std::optional<pc::Machine> machine = make_machine(*machine_path, options.is_manual_clock);
    if (!machine) return 1;
    pc::MachineBlock& block = machine->block();
    switch_off_on_signals(block);
    set_environment(*machine_path, drives, options.is_headless);
    if (!enter_drive_c(drives.drives)) return 1;

    PcPrograms programs(block);
    const pc::Spawned started =
        programs.start(*interpreter, interpreter_arguments(options.start_command), drives.locks);
    if (started.pid < 0) {
        std::fprintf(stderr, "skavo: cannot start %s: %s\n", interpreter->c_str(),
                     std::strerror(started.error));
        unlink(machine_path->c_str());
        return 1;
    }
    int status = run_until_off(block, options, *machine_path) ? 0 : 1;
    if (const int failed = programs.end(); failed != 0 && status == 0) status = failed;
    powered_block = nullptr;
    remove_engine_home(*machine_path);
    unlink(machine_path->c_str());
    return status;
}

} // namespace launcher
