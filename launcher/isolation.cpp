// The PC's processes in a PID namespace of their own, so that the kernel ends
// every one of them when the launcher goes, however it goes: a program's own
// children, a background job, one that made a session of its own.
//
//     launcher ── keeper ── init (pid 1 of the PC) ── interpreter ── programs
//
// The keeper makes a user namespace (the caller's uid and gid mapped to
// themselves, no other) and the PID namespace in it, and starts the init. It
// leads the PC's process group, ignores the launcher's request to end, and
// when the init is gone ends as the interpreter ended, so the launcher sees
// it as it saw the interpreter before. The init reaps every orphan of the PC;
// when the interpreter ends, or on SIGTERM, it asks all the others to end,
// makes them after the grace, and goes. Each has the parent-death signal:
// the launcher killed outright takes the keeper with it, the keeper the init,
// and the init's end is the namespace's end.
#include "launcher/launcher.hpp"
#include "pc/clock.hpp"
#include "pc/exec.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher {

namespace {

// What the keeper or the init tells the launcher, once.
struct Report {
    char kind;     // 'I' isolated and started, 'N' no namespace here, 'E' the start failed
    int error;     // errno, for 'N' and 'E'
    char step[24]; // for 'N': what was refused
};

void send(int fd, char kind, int error, const char* step = "") {
    Report r{};
    r.kind = kind;
    r.error = error;
    std::snprintf(r.step, sizeof r.step, "%s", step);
    while (write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

bool write_file(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = write(fd, text, std::strlen(text));
    const int error = errno;
    close(fd);
    errno = error;
    return n == ssize_t(std::strlen(text));
}

// The caller's ids, and only those, are the same inside: the files the PC
// makes are the user's, and nothing inside is anyone else.
bool map_ids(uid_t uid, gid_t gid, const char*& step) {
    char line[64];
    std::snprintf(line, sizeof line, "%u %u 1\n", unsigned(uid), unsigned(uid));
    step = "uid_map";
    if (!write_file("/proc/self/uid_map", line)) return false;
    step = "setgroups";
    if (!write_file("/proc/self/setgroups", "deny")) return false;
    std::snprintf(line, sizeof line, "%u %u 1\n", unsigned(gid), unsigned(gid));
    step = "gid_map";
    return write_file("/proc/self/gid_map", line);
}

// The capabilities this process may hold, one bit each. A new user
// namespace hands its first process every one of them there, and root's
// programs keep them through exec; what the launcher had given up (say the
// right to override file permissions) must stay given up inside.
uint64_t bounding_set() {
    uint64_t set = 0;
    for (int cap = 0; cap < 64; ++cap) {
        const int is_in = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
        if (is_in < 0) break; // past the last one this kernel knows
        if (is_in) set |= uint64_t(1) << cap;
    }
    return set;
}

bool keep_only(uint64_t set) {
    for (int cap = 0; cap < 64; ++cap) {
        const int is_in = prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
        if (is_in < 0) break;
        if (is_in && !(set & uint64_t(1) << cap) && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
            return false;
    }
    return true;
}

int64_t now_ms() {
    return pc::monotonic_ns() / 1'000'000;
}

// Reaps what has ended; false once the init has no children left.
bool reap_ended(pid_t interpreter, int& interpreter_raw, bool& is_interpreter_gone) {
    for (;;) {
        int raw = 0;
        const pid_t pid = waitpid(-1, &raw, WNOHANG);
        if (pid == 0) return true;
        if (pid < 0) return errno == EINTR;
        if (pid == interpreter) {
            interpreter_raw = raw;
            is_interpreter_gone = true;
        }
    }
}

void on_term(int) {} // only to be waited for: pid 1 would not even receive it otherwise

[[noreturn]] void run_init(const std::string& host, const std::vector<std::string>& argv,
                           int report, int status, int keeper_alive, int grace_ms) {
    // kill(-1) below reaches every process this one may signal: only pid 1
    // of a namespace of its own may ever get there.
    if (getpid() != 1) _exit(127);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(127);
    // The keeper may have gone before the signal was set: then nobody would send it.
    pollfd alive{keeper_alive, POLLIN, 0};
    if (poll(&alive, 1, 0) != 0) _exit(127);
    close(keeper_alive);

    struct sigaction sa {};
    sa.sa_handler = on_term;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    // Not the launcher's handlers, which switch the PC off.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGCHLD);
    sigprocmask(SIG_BLOCK, &waited, nullptr);

    const pc::Spawned started = pc::spawn_program(host, argv);
    const pid_t interpreter = started.pid;
    if (interpreter < 0) {
        send(report, 'E', started.error);
        _exit(127);
    }
    send(report, 'I', 0);
    close(report);

    int interpreter_raw = 0;
    bool is_interpreter_gone = false;
    for (;;) {
        if (!reap_ended(interpreter, interpreter_raw, is_interpreter_gone) || is_interpreter_gone)
            break;
        siginfo_t info{};
        if (sigwaitinfo(&waited, &info) == SIGTERM) break;
    }
    // Everyone else in the namespace: asked, then after the grace made.
    kill(-1, SIGTERM);
    kill(-1, SIGCONT); // a stopped one (the DOS engine between programs) hears it
    const int64_t deadline = now_ms() + grace_ms;
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    while (reap_ended(interpreter, interpreter_raw, is_interpreter_gone)) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) break;
        const timespec wait{time_t(left / 1000), long(left % 1000) * 1'000'000};
        sigtimedwait(&children, nullptr, &wait);
    }
    kill(-1, SIGKILL);
    for (int raw = 0;;) {
        const pid_t pid = waitpid(-1, &raw, 0);
        if (pid == interpreter) {
            interpreter_raw = raw;
            is_interpreter_gone = true;
        }
        if (pid < 0 && errno != EINTR) break;
    }
    if (is_interpreter_gone)
        while (write(status, &interpreter_raw, sizeof interpreter_raw) < 0 && errno == EINTR) {
        }
    _exit(0);
}

// Ends this process as raw says a process ended: the same exit status, or
// the same signal (without a core file: the interpreter's own was its).
[[noreturn]] void end_as(int raw) {
    if (WIFEXITED(raw)) _exit(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) {
        const int signal = WTERMSIG(raw);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        sigprocmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
        _exit(128 + signal);
    }
    _exit(127);
}

[[noreturn]] void run_keeper(const std::string& host, const std::vector<std::string>& argv,
                             const std::vector<int>& not_for_the_pc, pid_t launcher, int report,
                             int grace_ms) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != launcher) _exit(127);
    setpgid(0, 0);
    // The launcher's locks are its alone: freed the moment it goes.
    for (const int fd : not_for_the_pc) close(fd);
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const uint64_t capabilities = bounding_set();
    const char* step = "unshare";
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0 || !map_ids(uid, gid, step)) {
        send(report, 'N', errno, step);
        _exit(0);
    }
    if (!keep_only(capabilities)) {
        send(report, 'N', errno, "capabilities");
        _exit(0);
    }
    int status[2], alive[2];
    if (pipe2(status, O_CLOEXEC) != 0 || pipe2(alive, O_CLOEXEC) != 0) {
        send(report, 'N', errno, "pipe");
        _exit(0);
    }
    const pid_t init = fork();
    if (init == 0) {
        close(status[0]);
        close(alive[1]);
        run_init(host, argv, report, status[1], alive[0], grace_ms);
    }
    if (init < 0) {
        send(report, 'N', errno, "fork");
        _exit(0);
    }
    close(report);
    close(status[1]);
    close(alive[0]);
    // The launcher's request to end is the init's to carry out; the keeper
    // stays to tell how the interpreter ended.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_IGN);
    int init_raw = 0;
    while (waitpid(init, &init_raw, 0) < 0 && errno == EINTR) {
    }
    int raw = 0;
    ssize_t got;
    do got = read(status[0], &raw, sizeof raw);
    while (got < 0 && errno == EINTR);
    end_as(got == ssize_t(sizeof raw) ? raw : init_raw);
}

} // namespace

pc::Spawned start_interpreter(const std::string& host, const std::vector<std::string>& argv,
                              const std::vector<int>& not_for_the_pc, int grace_ms,
                              Isolation& isolation) {
    isolation = {};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const pid_t launcher = getpid();
    const pid_t keeper = fork();
    if (keeper == 0) {
        close(report[0]);
        run_keeper(host, argv, not_for_the_pc, launcher, report[1], grace_ms);
    }
    const int fork_error = errno;
    close(report[1]);
    if (keeper < 0) {
        close(report[0]);
        return {-1, fork_error};
    }
    setpgid(keeper, keeper); // either side may get there first
    Report r{};
    ssize_t got;
    do got = read(report[0], &r, sizeof r);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == ssize_t(sizeof r) && r.kind == 'I') {
        isolation.is_isolated = true;
        return {keeper, 0};
    }
    while (waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof r) && r.kind == 'E') return {-1, r.error};
    // No namespace here: the processes of the PC as they were before, ended
    // by the parent-death signal and the launcher as their subreaper.
    if (got == ssize_t(sizeof r) && r.kind == 'N')
        isolation.why_not = std::string(r.step) + ": " + std::strerror(r.error);
    else
        isolation.why_not = "the keeper ended at the start";
    return pc::spawn_program(host, argv, {.is_own_group = true});
}

} // namespace launcher
