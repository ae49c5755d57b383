#include "pc/whole_files.hpp"

#include "pc/host_files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace pc {

namespace {

constexpr const char* kJournalHeader = "skavo-aenderung 1";

DosError last_error() {
    return dos_error_from_errno(errno);
}

std::string in_dir(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void sync_directory(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// A complete copy of bytes in a new file of dir, on the disk, with the
// permissions of like (when it exists). temp is its path, empty when none was made.
DosError write_new_file(const std::string& dir, const std::string& like, const std::string& bytes,
                        std::string& temp) {
    temp = in_dir(dir, std::string(kNewFilePrefix) + "XXXXXX");
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        temp.clear();
        return last_error();
    }
    struct stat old {};
    DosError error = DosError::none;
    if (!like.empty() && stat(like.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0)
        error = last_error();
    if (error == DosError::none) error = write_host(fd, bytes.data(), bytes.size());
    if (error == DosError::none && fsync(fd) != 0) error = last_error();
    const DosError closed = close_host(fd);
    if (error == DosError::none) error = closed;
    if (error != DosError::none) {
        ::unlink(temp.c_str());
        temp.clear();
    }
    return error;
}

// A name the journal may hold: one entry of the directory itself.
bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\n") == std::string::npos;
}

bool is_new_file_name(const std::string& name) {
    return name.rfind(kNewFilePrefix, 0) == 0 && is_plain_name(name);
}

// The new files a change left behind that no journal names: never made, so
// removed. Only regular files of that name are touched.
void remove_new_files(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> doomed;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (is_new_file_name(name) && lstat(in_dir(dir, name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            doomed.push_back(name);
    }
    closedir(d);
    for (const std::string& name : doomed) ::unlink(in_dir(dir, name).c_str());
}

// The pairs (new file, file it replaces) of the journal; false when it is malformed.
bool read_journal(const std::vector<uint8_t>& bytes,
                  std::vector<std::pair<std::string, std::string>>& renames) {
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += char(b);
        }
    }
    if (!line.empty() || lines.empty() || lines[0] != kJournalHeader || lines.size() % 2 == 0)
        return false;
    for (size_t i = 1; i + 1 < lines.size(); i += 2) {
        if (!is_new_file_name(lines[i]) || !is_plain_name(lines[i + 1]) ||
            is_new_file_name(lines[i + 1]) || lines[i + 1] == kChangeJournal)
            return false;
        renames.emplace_back(lines[i], lines[i + 1]);
    }
    return true;
}

// The renames of a made change that are still to do, then the journal's end.
DosError complete(const std::string& dir,
                  const std::vector<std::pair<std::string, std::string>>& renames,
                  std::string& failed_name) {
    for (const auto& [temp, target] : renames) {
        struct stat st {};
        if (lstat(in_dir(dir, temp).c_str(), &st) != 0) continue; // renamed before
        if (::rename(in_dir(dir, temp).c_str(), in_dir(dir, target).c_str()) != 0) {
            failed_name = target;
            return last_error();
        }
    }
    sync_directory(dir);
    if (::unlink(in_dir(dir, kChangeJournal).c_str()) != 0 && errno != ENOENT) {
        failed_name = kChangeJournal;
        return last_error();
    }
    sync_directory(dir);
    return DosError::none;
}

// The directories this process holds: their open descriptor and how many
// DirectoryLocks share it. flock is per open file, so a second open of the
// same directory here would wait for ourselves.
struct HeldDirectory {
    int fd = -1;
    int holders = 0;
};
std::map<std::pair<uint64_t, uint64_t>, HeldDirectory>& held_directories() {
    static std::map<std::pair<uint64_t, uint64_t>, HeldDirectory> held;
    return held;
}

} // namespace

DirectoryLock::DirectoryLock(const std::string& dir, int wait_ms) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = last_error();
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error_ = last_error();
        ::close(fd);
        return;
    }
    const std::pair<uint64_t, uint64_t> key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    HeldDirectory& held = held_directories()[key];
    if (held.holders > 0) {
        ::close(fd);
    } else {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        int waited_ms = 1;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks is changed unguarded, as before there were any.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) break;
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= until) {
                error_ = errno == EWOULDBLOCK ? DosError::access_denied : last_error();
                ::close(fd);
                held_directories().erase(key);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(waited_ms));
            waited_ms = std::min(waited_ms * 2, 50);
        }
        held.fd = fd;
    }
    ++held.holders;
    key_[0] = key.first;
    key_[1] = key.second;
    is_held_ = true;
}

DirectoryLock::~DirectoryLock() {
    if (!is_held_) return;
    const auto at = held_directories().find({key_[0], key_[1]});
    if (at == held_directories().end() || --at->second.holders > 0) return;
    ::close(at->second.fd); // closing frees the lock
    held_directories().erase(at);
}

WholeFile read_small_host_file(const std::string& host, size_t limit) {
    WholeFile file;
    int fd;
    do fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error = last_error();
        return file;
    }
    const HostFd closer(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        file.error = last_error();
        return file;
    }
    if (S_ISDIR(st.st_mode)) {
        file.error = DosError::access_denied;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.how = WholeRead::not_a_file;
        return file;
    }
    if (uint64_t(st.st_size) > limit) {
        file.how = WholeRead::too_large;
        return file;
    }
    // One byte more than the limit tells a file that grew since from one that did not.
    file.bytes.resize(size_t(st.st_size) + 1);
    const HostRead r = read_host_fully(fd, file.bytes.data(), file.bytes.size());
    if (r.error != DosError::none) {
        file.error = r.error;
        file.bytes.clear();
        return file;
    }
    const size_t got = r.got;
    if (got > limit) {
        file.how = WholeRead::too_large;
        file.bytes.clear();
        return file;
    }
    file.bytes.resize(got);
    file.how = WholeRead::read;
    return file;
}

DosError replace_whole_host_file(const std::string& host, const std::string& bytes) {
    const std::string dir = host.substr(0, host.rfind('/') + 1);
    const DirectoryLock lock(dir);
    if (!lock.is_held()) return lock.error();
    std::string temp;
    DosError error = write_new_file(dir, host, bytes, temp);
    if (error == DosError::none && ::rename(temp.c_str(), host.c_str()) != 0) {
        error = last_error();
        ::unlink(temp.c_str());
    }
    if (error == DosError::none) sync_directory(dir);
    return error;
}

FileChangeResult change_files(const std::string& dir, const std::vector<FileChange>& files) {
    FileChangeResult result;
    const DirectoryLock lock(dir);
    if (!lock.is_held()) {
        result.error = lock.error();
        result.failed_name = kChangeJournal;
        return result;
    }
    std::vector<std::pair<std::string, std::string>> renames;
    auto remove_written = [&] {
        for (const auto& [temp, target] : renames) ::unlink(in_dir(dir, temp).c_str());
    };
    for (const FileChange& f : files) {
        std::string temp;
        if (is_plain_name(f.name) && !is_new_file_name(f.name) && f.name != kChangeJournal)
            result.error = write_new_file(dir, in_dir(dir, f.name), f.bytes, temp);
        else
            result.error = DosError::bad_name;
        if (result.error != DosError::none) {
            result.failed_name = f.name;
            remove_written();
            return result;
        }
        renames.emplace_back(temp.substr(temp.rfind('/') + 1), f.name);
    }
    std::string journal = std::string(kJournalHeader) + "\n";
    for (const auto& [temp, target] : renames) journal += temp + "\n" + target + "\n";
    std::string journal_temp;
    result.error = write_new_file(dir, "", journal, journal_temp);
    if (result.error == DosError::none &&
        ::rename(journal_temp.c_str(), in_dir(dir, kChangeJournal).c_str()) != 0) {
        result.error = last_error();
        ::unlink(journal_temp.c_str());
    }
    if (result.error != DosError::none) {
        result.failed_name = kChangeJournal;
        remove_written();
        return result;
    }
    sync_directory(dir);
    result.is_made = true;
    result.error = complete(dir, renames, result.failed_name);
    return result;
}

FileChangeRecovery finish_file_change(const std::string& dir) {
    FileChangeRecovery recovery;
    const DirectoryLock lock(dir);
    if (!lock.is_held()) {
        recovery.error = lock.error();
        return recovery;
    }
    const WholeFile journal = read_small_host_file(in_dir(dir, kChangeJournal), 64 * 1024);
    if (journal.how == WholeRead::failed && journal.error == DosError::file_not_found) {
        struct stat st {};
        DIR* d = opendir(dir.c_str());
        bool has_new_files = false;
        while (const dirent* e = d ? readdir(d) : nullptr)
            has_new_files |= is_new_file_name(e->d_name) &&
                             lstat(in_dir(dir, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (d) closedir(d);
        if (has_new_files) {
            remove_new_files(dir);
            recovery.was_undone = true;
        }
        return recovery;
    }
    std::vector<std::pair<std::string, std::string>> renames;
    if (journal.how != WholeRead::read || !read_journal(journal.bytes, renames)) {
        recovery.error = journal.how == WholeRead::failed ? journal.error : DosError::access_denied;
        return recovery;
    }
    std::string failed_name;
    recovery.error = complete(dir, renames, failed_name);
    recovery.was_finished = recovery.error == DosError::none;
    if (recovery.was_finished) remove_new_files(dir);
    return recovery;
}

} // namespace pc
