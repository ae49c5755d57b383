#include "pc/exec.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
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

ImageKind program_image_kind(const std::string& host) {
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return ImageKind::missing;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ImageKind::missing;
    }
    unsigned char head[4] = {};
    ssize_t got;
    do got = pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    close(fd);
    // Without an execute bit the kernel would refuse it anyway.
    if (access(host.c_str(), X_OK) != 0) return ImageKind::not_program;
    if (got == 4 && std::memcmp(head,
                                "\x7f"
                                "ELF",
                                4) == 0)
        return ImageKind::elf;
    if (got >= 2 && head[0] == '#' && head[1] == '!') return ImageKind::script;
    return ImageKind::not_program;
}

pid_t spawn_program(const std::string& host, const std::vector<std::string>& argv,
                    const SpawnOptions& options) {
    posix_spawnattr_t attr;
    if (int e = posix_spawnattr_init(&attr); e != 0) {
        errno = e;
        return -1;
    }
    // A child starts as a fresh program: no blocked or ignored signals of ours.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGCHLD, SIGHUP}) sigaddset(&defaults, s);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.is_own_group) flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    if (options.is_own_group) posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char*> args = c_strings(argv);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, host.c_str(), nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return pid;
}

void exec_program(const std::string& host, const std::vector<std::string>& argv) {
    std::vector<char*> args = c_strings(argv);
    execve(host.c_str(), args.data(), environ);
}

int wait_program(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

} // namespace pc
