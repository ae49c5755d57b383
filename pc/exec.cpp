#include "pc/exec.hpp"

#include "pc/dos_names.hpp"
#include "pc/host_files.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pc {

namespace {

std::vector<char*> c_strings(const std::vector<std::string>& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

void mount_own_proc() {
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
}

void reset_signals_for_exec() {
    // A child starts as a fresh program: no blocked or ignored signals of ours.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGCHLD, SIGHUP}) sigaction(s, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// The child's side: only async-signal-safe calls between fork and exec. On a
// failure the reason goes back through the pipe.
[[noreturn]] void start_child(const char* host, char* const* argv, const SpawnOptions& options,
                              pid_t parent, int report) {
    // A program of the PC ends with the process that started it, even when
    // that one is killed outright; a parent already gone is the same case.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (options.is_own_group) setpgid(0, 0);
    if (options.has_own_proc) mount_own_proc();
    if (options.output_fd >= 0 &&
        (dup2(options.output_fd, 1) < 0 || dup2(options.output_fd, 2) < 0))
        _exit(127);
    reset_signals_for_exec();
    execve(host, argv, environ);
    const int error = errno;
    while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

} // namespace

ImageKind program_image_kind(const std::string& host) {
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return ImageKind::missing;
    if (!S_ISREG(st.st_mode)) return ImageKind::not_a_file;
    // A .BAT is a batch file whatever it holds, as the interpreter reads it;
    // .COM and .EXE say what a file is when its header does not (a COM image).
    std::string extension;
    const size_t dot = host.rfind('.');
    if (dot != std::string::npos && host.find('/', dot) == std::string::npos)
        extension = upper_text(host.substr(dot + 1));
    if (extension == "BAT") return ImageKind::batch;
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return ImageKind::not_program;
    const HostFd closer(fd);
    unsigned char head[4] = {};
    ssize_t got;
    do got = pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M')))
        return ImageKind::dos;
    const bool is_elf = got == 4 && std::memcmp(head,
                                                "\x7f"
                                                "ELF",
                                                4) == 0;
    const bool is_script = got >= 2 && head[0] == '#' && head[1] == '!';
    if (is_elf || is_script) {
        // Without an execute bit the kernel would refuse it anyway.
        if (access(host.c_str(), X_OK) != 0) return ImageKind::not_program;
        return is_elf ? ImageKind::elf : ImageKind::script;
    }
    if (extension == "COM" || extension == "EXE") return ImageKind::dos;
    return ImageKind::not_program;
}

Spawned spawn_program(const std::string& host, const std::vector<std::string>& argv,
                      const SpawnOptions& options) {
    std::vector<char*> args = c_strings(argv);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const HostFd reading(report[0]);
    const pid_t parent = getpid();
    pid_t pid;
    int fork_error;
    {
        // Ours closes at the end of this block, the child's at its exec.
        const HostFd writing(report[1]);
        // No handler of ours may run in the child before it has put them back.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        pid = fork();
        if (pid == 0) start_child(host.c_str(), args.data(), options, parent, report[1]);
        fork_error = errno;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (pid < 0) return {-1, fork_error};
    if (options.is_own_group) setpgid(pid, pid); // either side may get there first
    // The pipe closes at the exec; a number in it is why the exec failed.
    int error = 0;
    ssize_t got;
    do got = read(reading.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof error)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {-1, error};
    }
    return {pid, 0};
}

int exec_program(const std::string& host, const std::vector<std::string>& argv) {
    std::vector<char*> args = c_strings(argv);
    execve(host.c_str(), args.data(), environ);
    return errno;
}

int wait_program(pid_t pid) {
    int signal = 0;
    return wait_program(pid, signal);
}

int wait_program(pid_t pid, int& signal) {
    signal = 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        signal = WTERMSIG(status);
        return 128 + signal;
    }
    return 127;
}

} // namespace pc
