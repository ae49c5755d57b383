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
#include "pc/window.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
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

struct Options {
    std::string machine;
    pc::DriveMap drives;
    bool is_headless = false;
    bool is_fullscreen = false;
    bool is_manual_clock = false;
    int scale = 0;
    std::string start_command;
};

void usage(FILE* out) {
    std::fputs("usage: skavo [--machine FILE] [--drive L=DIR]... [--headless] [--scale N]\n"
               "             [--fullscreen] [--manual-clock] [START COMMAND...]\n"
               "       skavo ctl [--machine FILE] VERB ...   (skavo ctl --help)\n"
               "       skavo check [--drive L=DIR]...\n"
               "       skavo draw FILE [--at X,Y] [--png OUT.png] [--scale N] [--background C]\n"
               "       skavo draw --new NAME [--drive L=DIR]...\n"
               "       skavo add PROGRAM [--name NAME] [--picture NAME] [--with-dir]\n"
               "                 [--drive L=DIR]...   (also --list, --remove N)\n"
               "       skavo --version | -V\n"
               "Each subcommand takes --help; man skavo tells more.\n",
               out);
}

std::optional<std::string> value_of(int argc, char** argv, int& i, const char* name) {
    const size_t n = std::strlen(name);
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
        return std::string(argv[i] + n + 1);
    if (std::strcmp(argv[i], name) != 0) return std::nullopt;
    if (i + 1 >= argc) {
        std::fprintf(stderr, "skavo: %s needs a value\n", name);
        std::exit(2);
    }
    return std::string(argv[++i]);
}

Options parse(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (arg == "--version" || arg == "-V") {
            std::printf("skavo %s\n", SKAVO_VERSION);
            std::exit(0);
        }
        if (auto v = value_of(argc, argv, i, "--machine")) {
            o.machine = *v;
        } else if (auto v = value_of(argc, argv, i, "--drive")) {
            const pc::DriveOption drive = pc::read_drive_option(*v);
            if (drive.fault == pc::DriveOption::Fault::not_letter_and_dir) {
                std::fprintf(stderr, "skavo: --drive wants LETTER=DIR, not %s\n", v->c_str());
                std::exit(2);
            }
            if (drive.fault == pc::DriveOption::Fault::not_directory) {
                std::fprintf(stderr, "skavo: --drive %s: not a directory\n", v->c_str());
                std::exit(2);
            }
            if (drive.fault == pc::DriveOption::Fault::separator_in_path) {
                std::fprintf(stderr, "skavo: --drive %s: a drive's path cannot hold ';'\n",
                             v->c_str());
                std::exit(2);
            }
            o.drives[drive.letter] = drive.dir;
        } else if (auto v = value_of(argc, argv, i, "--scale")) {
            char* end = nullptr;
            const long s = std::strtol(v->c_str(), &end, 10);
            if (*end || s < 1 || s > 16) {
                std::fprintf(stderr, "skavo: --scale wants 1..16, not %s\n", v->c_str());
                std::exit(2);
            }
            o.scale = int(s);
        } else if (arg == "--headless") {
            o.is_headless = true;
        } else if (arg == "--fullscreen") {
            o.is_fullscreen = true;
        } else if (arg == "--manual-clock") {
            o.is_manual_clock = true;
        } else if (arg.starts_with("--")) {
            std::fprintf(stderr, "skavo: unknown option %s\n", arg.c_str());
            usage(stderr);
            std::exit(2);
        } else {
            break;
        }
    }
    for (; i < argc; ++i) {
        if (!o.start_command.empty()) o.start_command += ' ';
        o.start_command += argv[i];
    }
    return o;
}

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

// The drives this launcher keeps itself (C: and A: under the data directory)
// are one PC's at a time: two desktops on one C: would write the same
// snapshots and tables at once. Each is locked (flock on "c.lock" beside
// "c") for the launcher's life; the kernel frees the lock however the
// launcher ends, so one left by a launcher killed outright blocks nobody.
class DriveLocks {
  public:
    DriveLocks() = default;
    DriveLocks(const DriveLocks&) = delete;
    DriveLocks& operator=(const DriveLocks&) = delete;
    ~DriveLocks() {
        for (const int fd : fds_) close(fd);
    }

    // False, with a message naming the PC that has it, when a drive is taken.
    // A lock that cannot be made at all (a read-only data directory, a file
    // system without locks) is said and does not stop the PC: the lock only
    // guards, and the drives worked without it before.
    bool take(char letter, const std::string& drive_dir, const std::string& machine_path) {
        const std::string path = drive_dir + ".lock";
        std::error_code ec;
        fs::create_directories(fs::path(drive_dir).parent_path(), ec);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            unlocked(letter, path, errno);
            return true;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK) {
                close(fd);
                unlocked(letter, path, error);
                return true;
            }
            refuse(letter, drive_dir, fd);
            close(fd);
            return false;
        }
        // Who has it, for the message of the next launcher that tries: the pid
        // and the machine file, a line each.
        const std::string holder = std::to_string(getpid()) + "\n" + machine_path + "\n";
        // Should that fail, the lock holds all the same; only the next message is vaguer.
        if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, holder.data(), holder.size(), 0);
        fds_.push_back(fd);
        return true;
    }
    const std::vector<int>& fds() const { return fds_; }

  private:
    static void unlocked(char letter, const std::string& path, int error) {
        std::fprintf(stderr,
                     "skavo: cannot lock drive %c: (%s: %s); not checked whether another PC "
                     "runs on it\n",
                     letter, path.c_str(), std::strerror(error));
    }
    static void refuse(char letter, const std::string& drive_dir, int fd) {
        char text[4096];
        const ssize_t n = pread(fd, text, sizeof text - 1, 0);
        const std::string said(text, size_t(std::max<ssize_t>(n, 0)));
        const size_t end = said.find('\n');
        const size_t end_of_path = end == std::string::npos ? end : said.find('\n', end + 1);
        // The holder may not have said who it is yet.
        const std::string pid = said.substr(0, end);
        const std::string machine = end_of_path == std::string::npos
                                        ? std::string()
                                        : said.substr(end + 1, end_of_path - end - 1);
        const std::string holder = machine.empty()
                                       ? "another skavo"
                                       : "skavo pid " + pid + " (machine file " + machine + ")";
        std::fprintf(stderr,
                     "skavo: drive %c: (%s) is in use by the running PC of %s.\n"
                     "  Two PCs on one drive would overwrite each other's files. To start\n"
                     "  another PC, give it drives of its own (--drive %c=DIR) or another\n"
                     "  data directory (XDG_DATA_HOME=DIR skavo ...), or switch that one off\n"
                     "  (skavo ctl --machine %s off).\n",
                     letter, drive_dir.c_str(), holder.c_str(), letter,
                     machine.empty() ? "FILE" : machine.c_str());
    }
    std::vector<int> fds_;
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
        for (const pid_t pid : left) kill(pid, waited < kGrace_ms ? SIGTERM : SIGKILL);
        usleep(10'000);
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
        } else if (unlink(path.c_str()) != 0) {
            why = std::string("cannot remove it: ") + std::strerror(errno);
        } else {
            std::fprintf(stderr, "skavo: replacing %s, left over by skavo pid %d\n", path.c_str(),
                         int(launcher.pid));
            std::error_code ec;
            fs::remove_all(pc::engine_home(path), ec); // its DOS programs' screen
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

} // namespace

int boot_main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const std::string programs = pc::program_directory();
    const std::string sample = pc::sample_directory();
    std::error_code ec;
    const std::string start_dir = fs::current_path(ec).string();
    const auto private_dir = private_directory();
    if (!private_dir) return 1;

    // Absolute once, here: the launcher changes into C: before it removes the
    // file at the end, and a relative name would then be one of the user's files there.
    std::string machine_path = options.machine.empty()
                                   ? *private_dir + "/machine-" + std::to_string(getpid())
                                   : fs::absolute(options.machine, ec).string();
    if (ec) {
        std::fprintf(stderr, "skavo: --machine %s: %s\n", options.machine.c_str(),
                     ec.message().c_str());
        return 1;
    }

    // A drive the user named is theirs: nothing is seeded, linked or locked there.
    pc::DriveMap drives = options.drives;
    pc::DriveMap owned;
    DriveLocks locks;
    for (const char letter : {'C', 'A'}) {
        if (drives.count(letter)) continue;
        const std::string dir =
            fs::absolute(pc::data_directory() + "/" + char(std::tolower(letter)), ec).string();
        if (!locks.take(letter, dir, machine_path)) return 1;
        if (!seed_drive(sample + "/" + char(std::tolower(letter)), dir)) return 1;
        drives[letter] = owned[letter] = fs::canonical(dir, ec).string();
    }
    PcDirectory system_drive("system-");
    PcDirectory scratch("scratch-");
    if (!scratch.make(*private_dir)) return 1;
    std::string read_only;
    if (!drives.count(kSystemDrive)) {
        if (!system_drive.make(*private_dir)) return 1;
        drives[kSystemDrive] = owned[kSystemDrive] = system_drive.dir();
        read_only = kSystemDrive;
    }
    link_programs(sample + "/programs.txt", programs, owned);
    system_drive.close_for_writing();

    const std::string setting = pc::drives_setting(drives);
    pc::set_drives(setting, read_only);
    const pc::HostPath interpreter = pc::resolve(kComspec);
    if (!interpreter.exists || !pc::is_program_image(pc::program_image_kind(interpreter.host))) {
        std::fprintf(stderr,
                     "skavo: no command interpreter at %s (%s): build it, or check %s names it\n",
                     kComspec, interpreter.host.c_str(), (sample + "/programs.txt").c_str());
        return 1;
    }

    if (fs::exists(fs::symlink_status(machine_path, ec)) && !replace_stale(machine_path)) return 1;
    std::optional<pc::Machine> machine;
    try {
        machine.emplace(pc::Machine::create(machine_path, options.is_manual_clock));
    } catch (const pc::MachineError& e) {
        std::fprintf(stderr, "skavo: %s\n", e.what());
        return 1;
    }
    pc::MachineBlock& block = machine->block();

    powered_block = &block;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);

    setenv("SKAVO_MACHINE", machine_path.c_str(), 1);
    setenv("SKAVO_SCRATCH", scratch.dir().c_str(), 1);
    setenv("SKAVO_DRIVES", setting.c_str(), 1);
    setenv("SKAVO_READ_ONLY_DRIVES", read_only.c_str(), 1);
    setenv("COMSPEC", kComspec, 1);
    setenv("SKAVO_PATH", kDefaultSearchPath, 0);
    // A PC without a window makes no sound either: the player plays to SDL's
    // silent device, unless the caller named a sound driver.
    if (options.is_headless) setenv("SDL_AUDIODRIVER", "dummy", 0);

    // Programs start in the root of C:, as the PC boots there.
    const std::string c_root = drives.at('C');
    if (chdir(c_root.c_str()) != 0) {
        std::fprintf(stderr, "skavo: cannot enter %s: %s\n", c_root.c_str(), std::strerror(errno));
        return 1;
    }
    setenv("PWD", c_root.c_str(), 1);

    std::vector<std::string> args{kComspec};
    std::string start = pc::utf8_to_cp437(options.start_command);
    if (start.empty() && pc::resolve(kAutoexec).exists) start = kAutoexec;
    if (!start.empty()) {
        args.emplace_back("/K");
        args.push_back(start);
    }
    // Programs whose parent has ended come to us, so that none is left unreaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A file size limit (ulimit -f) is met by the PC's programs as a full disk,
    // with its message, not as a signal that ends them without a word. They
    // inherit the setting.
    signal(SIGXFSZ, SIG_IGN);
    Isolation isolation;
    const pc::Spawned started =
        start_interpreter(interpreter.host, args, locks.fds(), kGrace_ms, isolation);
    const pid_t group = started.pid;
    if (group < 0) {
        std::fprintf(stderr, "skavo: cannot start %s: %s\n", interpreter.host.c_str(),
                     std::strerror(started.error));
        unlink(machine_path.c_str());
        return 1;
    }
    // When the interpreter ends (EXIT at its prompt) the PC is switched off.
    // How it ended counts only when it ended by itself, not by our ending it.
    std::atomic<bool> is_interpreter_gone = false;
    std::atomic<bool> is_ending_programs = false;
    std::atomic<int> interpreter_end = 0; // raw wait status, when it ended by itself
    std::thread reaper([&, group] {
        for (;;) {
            int raw = 0;
            const pid_t pid = waitpid(-1, &raw, 0);
            if (pid < 0 && errno == EINTR) continue;
            if (pid < 0) return;
            if (pid == group) {
                if (!is_ending_programs) interpreter_end = raw;
                switch_off(block);
                is_interpreter_gone = true;
            }
        }
    });

    int status = 0;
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
    } else {
        pc::WindowOptions window;
        window.scale = options.scale;
        window.is_fullscreen = options.is_fullscreen;
        window.screenshot_dir = start_dir;
        window.engine_home = pc::engine_home(machine_path);
        if (!pc::run_window(block, window)) {
            std::fputs("skavo: no window could be opened; use --headless to run without one\n",
                       stderr);
            status = 1;
        }
    }
    switch_off(block);
    is_ending_programs = true;
    end_programs(group);
    while (!is_interpreter_gone) usleep(1000);
    end_strays();
    if (const int failed = interpreter_failure(interpreter_end); failed != 0 && status == 0)
        status = failed;
    // Still reaping what escaped the group; the process ends around it.
    reaper.detach();
    powered_block = nullptr;
    unlink(machine_path.c_str());
    fs::remove_all(pc::engine_home(machine_path), ec);
    return status;
}

} // namespace launcher
