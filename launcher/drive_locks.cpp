#include "launcher/launcher.hpp"
#include "pc/host_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

void say_unlocked(char letter, const std::string& path, int error) {
    std::fprintf(stderr,
                 "skavo: cannot lock drive %c: (%s: %s); not checked whether another PC "
                 "runs on it\n",
                 letter, path.c_str(), std::strerror(error));
}

void say_refused(char letter, const std::string& drive_dir, int fd) {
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
    const std::string holder =
        machine.empty() ? "another skavo" : "skavo pid " + pid + " (machine file " + machine + ")";
    std::fprintf(stderr,
                 "skavo: drive %c: (%s) is in use by the running PC of %s.\n"
                 "  Two PCs on one drive would overwrite each other's files. To start\n"
                 "  another PC, give it drives of its own (--drive %c=DIR) or another\n"
                 "  data directory (XDG_DATA_HOME=DIR skavo ...), or switch that one off\n"
                 "  (skavo ctl --machine %s off).\n",
                 letter, drive_dir.c_str(), holder.c_str(), letter,
                 machine.empty() ? "FILE" : machine.c_str());
}

} // namespace

DriveLocks::~DriveLocks() {
    for (const int fd : fds_) pc::close_host(fd);
}

bool DriveLocks::take(char letter, const std::string& drive_dir, const std::string& machine_path) {
    const std::string path = drive_dir + ".lock";
    std::error_code ec;
    fs::create_directories(fs::path(drive_dir).parent_path(), ec);
    const int fd =
        open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat st {};
    // A link (or a FIFO, a directory) where the lock belongs would lock
    // something else, or nothing, and another PC could start on the drive.
    if ((fd < 0 && (errno == ELOOP || errno == EISDIR)) ||
        (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))) {
        std::fprintf(stderr,
                     "skavo: not started: the lock file %s of drive %c: is no plain file (a "
                     "link, or another kind of file); remove it if no PC runs on %s\n",
                     path.c_str(), letter, drive_dir.c_str());
        if (fd >= 0) pc::close_host(fd);
        return false;
    }
    if (fd < 0) {
        say_unlocked(letter, path, errno);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            say_refused(letter, drive_dir, fd);
        else
            say_unlocked(letter, path, error);
        pc::close_host(fd);
        return error != EWOULDBLOCK;
    }
    // Who has it, for the message of the next launcher that tries: the pid
    // and the machine file, a line each.
    const std::string holder = std::to_string(getpid()) + "\n" + machine_path + "\n";
    // Should that fail, the lock holds all the same; only the next message is vaguer.
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, holder.data(), holder.size(), 0);
    fds_.push_back(fd);
    return true;
}

} // namespace launcher
