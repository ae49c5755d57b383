#include "pc/host_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {
DosError last_error() {
    return dos_error_from_errno(errno);
}

// Opened without waiting for another process: a FIFO with no writer reads
// as an empty file, and one for writing (a socket too) is refused, as a file
// that would hold its writer until someone reads. A directory is refused too:
// reading one fails only at the first read.
HostOpened open_without_waiting(const std::string& host, int flags, struct stat& st) {
    const bool is_writing = (flags & O_ACCMODE) != O_RDONLY;
    int fd;
    do fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return {last_error()};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (is_writing && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))) {
        ::close(fd);
        return {DosError::access_denied};
    }
    // O_NONBLOCK does nothing to a regular file; anything else gets its
    // blocking reads back (two calls a file saved in a COPY of thousands).
    if (!S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const DosError error = last_error();
        ::close(fd);
        return {error};
    }
    return {DosError::none, fd, uint64_t(st.st_size), S_ISREG(st.st_mode)};
}

// open_host_file, with the stat of what it opened.
HostOpened open_and_stat(const std::string& host, HostOpen mode, struct stat& st) {
    if (mode != HostOpen::read && is_on_read_only_drive(host)) return {DosError::access_denied};
    switch (mode) {
    case HostOpen::read: return open_without_waiting(host, O_RDONLY, st);
    case HostOpen::write: return open_without_waiting(host, O_WRONLY | O_CREAT | O_TRUNC, st);
    case HostOpen::append: return open_without_waiting(host, O_WRONLY | O_CREAT | O_APPEND, st);
    }
    return {DosError::access_denied};
}

} // namespace

HostOpened open_host_file(const std::string& host, HostOpen mode) {
    struct stat st {};
    return open_and_stat(host, mode, st);
}

HostRead read_host(int fd, void* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return {last_error()};
    return {DosError::none, size_t(n)};
}

DosError write_host(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return DosError::disk_full;
        p += n;
        size -= size_t(n);
    }
    return DosError::none;
}

HostRead read_host_fully(int fd, void* buffer, size_t size) {
    HostRead total;
    auto* p = static_cast<uint8_t*>(buffer);
    while (total.got < size) {
        const HostRead r = read_host(fd, p + total.got, size - total.got);
        if (r.error != DosError::none) return {r.error, total.got};
        if (r.got == 0) break;
        total.got += r.got;
    }
    return total;
}

DosError close_host(int fd) {
    // After close, EINTR leaves the descriptor closed on Linux: never retry.
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return DosError::none;
}

HostBytes read_host_file(const std::string& host) {
    const HostOpened opened = open_host_file(host, HostOpen::read);
    if (opened.fd < 0) return {opened.error};
    const HostFd fd(opened.fd);
    HostBytes file;
    std::vector<uint8_t>& bytes = file.bytes;
    // Straight into place; one byte more than the size sees the end at once.
    bytes.resize(opened.size > 0 ? size_t(opened.size) + 1 : 65536);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const HostRead r = read_host(fd.get(), bytes.data() + used, bytes.size() - used);
        file.error = r.error;
        if (r.error != DosError::none || r.got == 0) break;
        used += r.got;
    }
    bytes.resize(used);
    return file;
}

// Overwritten in place and then cut to size: emptying a file first makes some
// file systems write it out at close, which costs milliseconds per snapshot.
DosError write_host_file(const std::string& host, const void* data, size_t size) {
    if (is_on_read_only_drive(host)) return DosError::access_denied;
    struct stat st {};
    const HostOpened opened = open_without_waiting(host, O_WRONLY | O_CREAT, st);
    if (opened.fd < 0) return opened.error;
    const int fd = opened.fd;
    const bool is_longer = S_ISREG(st.st_mode) && st.st_size > off_t(size);
    DosError error = write_host(fd, data, size);
    if (error == DosError::none && is_longer && ftruncate(fd, off_t(size)) != 0)
        error = last_error();
    const DosError closed = close_host(fd);
    return error != DosError::none ? error : closed;
}

DosError make_host_directory(const std::string& host) {
    if (is_on_read_only_drive(host)) return DosError::access_denied;
    if (::mkdir(host.c_str(), 0777) != 0) return last_error();
    return DosError::none;
}

DosError remove_host_file(const std::string& host) {
    if (is_on_read_only_drive(host)) return DosError::access_denied;
    if (::unlink(host.c_str()) != 0) return last_error();
    return DosError::none;
}

DosError remove_host_directory(const std::string& host) {
    if (::rmdir(host.c_str()) != 0) return last_error();
    return DosError::none;
}

namespace {

// The entries of the open directory d, at its descriptor; each also to on_entry.
template <class OnEntry> void read_entries(DIR* d, HostListing& listing, OnEntry on_entry) {
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The kind the directory tells, where it tells one: a link or an
        // unknown kind is looked at through its target.
        bool is_directory = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_directory = fstatat(dirfd(d), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        listing.entries.push_back({name, is_directory});
        on_entry(*e);
    }
}

} // namespace

HostListing list_host_directory(const std::string& host) {
    HostListing listing;
    DIR* d = opendir(host.c_str());
    if (!d) return {last_error()};
    read_entries(d, listing, [](const dirent&) {});
    closedir(d);
    return listing;
}

RenamingDirectory::RenamingDirectory(const std::string& dir) : dir_(dir) {
    fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int read_fd = fd_ < 0 ? -1 : openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = read_fd < 0 ? nullptr : fdopendir(read_fd);
    if (!d) {
        listing_.error = last_error();
        if (read_fd >= 0) close(read_fd);
        return;
    }
    read_entries(d, listing_, [&](const dirent& e) {
        names_.add_unsorted(e.d_name);
        kinds_.emplace(e.d_name, e.d_type);
    });
    closedir(d);
    names_.sort();
    has_read_only_drives_ = has_read_only_drives();
    if (has_read_only_drives_) real_ = real_place_of(fd_, dir);
}

RenamingDirectory::~RenamingDirectory() {
    if (fd_ >= 0) close(fd_);
}

RenameCheck RenamingDirectory::check(const std::string& from, const std::string& to) const {
    RenameCheck check;
    check.existing = names_.spelling_of(to);
    // An alias is no spelling: the directory's aliases tell.
    if (check.existing.empty() && to.find('~') != std::string::npos)
        check.existing = find_entry(dir_, to);
    if (!has_read_only_drives_) return check;
    // Held, but where it lies unknown: nothing is risked.
    if (!real_) {
        check.is_read_only = true;
        return check;
    }
    const auto may_be_link = [&](const std::string& name) {
        const auto kind = kinds_.find(name);
        return kind == kinds_.end() || kind->second == DT_LNK || kind->second == DT_UNKNOWN;
    };
    // A name not there as written is no link: only the directory decides.
    check.is_read_only = is_read_only_entry(*real_, from, may_be_link(from)) ||
                         (check.existing == to ? is_read_only_entry(*real_, to, may_be_link(to))
                                               : is_read_only_entry(*real_, to, false));
    return check;
}

int RenamingDirectory::rename(const std::string& from, const std::string& to, bool is_same_entry) {
    int result = is_same_entry ? ::renameat(fd_, from.c_str(), fd_, to.c_str())
                               : ::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !is_same_entry) // no such flag on this file system
        result = ::renameat(fd_, from.c_str(), fd_, to.c_str());
    if (result != 0) return errno;
    names_.remove(from);
    names_.add(to);
    const auto kind = kinds_.find(from);
    const unsigned char type = kind == kinds_.end() ? (unsigned char)DT_UNKNOWN : kind->second;
    if (kind != kinds_.end()) kinds_.erase(kind);
    kinds_[to] = type;
    return 0;
}

namespace {

// Whether a descriptor's file can be linked in through /proc.
bool can_link_descriptors() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string random_letters(size_t count) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string letters;
    for (size_t i = 0; i < count; ++i) letters += kLetters[generator() % kLetters.size()];
    return letters;
}

// An entry found at destination: refused when it is read-only or a directory.
DosError check_existing(const std::string& destination) {
    if (is_on_read_only_drive(destination)) return DosError::access_denied;
    struct stat old {};
    if (stat(destination.c_str(), &old) == 0 && S_ISDIR(old.st_mode))
        return DosError::access_denied;
    return DosError::none;
}

// The descriptor itself where the kernel lets its opener link it (newer
// kernels do, older ones want CAP_DAC_READ_SEARCH): no walk through /proc.
bool can_link_by_descriptor = true;

// Links the unnamed file of fd in as destination; where a name is there (or a
// link leading nowhere), under a temporary name, left in temp, to be renamed
// over it once the entry there is checked.

DosError link_new_file(int fd, const std::string& destination, const std::string& dir,
                       std::string& temp) {
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
    const auto link_by_path = [&] {
        return linkat(AT_FDCWD, by_fd.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW);
    };
    int linked = can_link_by_descriptor
                     ? linkat(fd, "", AT_FDCWD, destination.c_str(), AT_EMPTY_PATH)
                     : link_by_path();
    if (linked != 0 && can_link_by_descriptor && errno != EEXIST) {
        const bool is_refused = errno == ENOENT || errno == EPERM; // an older kernel says so
        linked = link_by_path();
        if (linked == 0 && is_refused) can_link_by_descriptor = false;
    }
    if (linked == 0) return DosError::none;
    if (errno != EEXIST) return last_error();
    if (const DosError refused = check_existing(destination); refused != DosError::none)
        return refused;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = dir + ".copy-" + random_letters(6);
        if (linkat(AT_FDCWD, by_fd.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp = name;
            return DosError::none;
        }
        if (errno != EEXIST) return last_error();
    }
    return DosError::access_denied;
}

} // namespace

namespace {

// replace_host_file, the new file made with creation_mode less the umask.
DosError replace_file(const std::string& destination, const HostFill& fill, mode_t creation_mode) {
    const std::string dir = destination.substr(0, destination.rfind('/') + 1);
    // The file is written without a name in its directory and linked in once
    // whole: one entry made, and not even a killed copy leaves a half file.
    // linkat never follows a link at the name, so only the directory's place
    // decides before; an entry found there then is checked as any write's is.
    // Where the file system cannot, a temporary file beside the destination is
    // renamed over it.
    int out = -1;
    if (can_link_descriptors()) {
        if (is_directory_on_read_only_drive(dir)) return DosError::access_denied;
        out = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, creation_mode);
    }
    const bool is_unnamed = out >= 0;
    std::string temp;
    if (!is_unnamed) {
        if (const DosError refused = check_existing(destination); refused != DosError::none)
            return refused;
        temp = dir + ".copy-XXXXXX";
        out = mkostemp(temp.data(), O_CLOEXEC);
        if (out < 0) return last_error();
    }
    constexpr mode_t kUnset = ~mode_t(0);
    mode_t mode = kUnset;
    DosError error = fill(out, mode);
    // The unnamed file has its mode less the umask already; mkostemp's has
    // 0600, and the umask is read (by setting it twice) only then.
    if (mode == kUnset && !is_unnamed) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // A look is cheaper than a change: the umask mostly leaves a copy's bits.
    struct stat made {};
    const bool has_mode =
        mode == kUnset || (is_unnamed && mode == creation_mode && fstat(out, &made) == 0 &&
                           (made.st_mode & 07777) == mode);
    if (error == DosError::none && !has_mode && fchmod(out, mode) != 0) error = last_error();
    if (error == DosError::none && is_unnamed) error = link_new_file(out, destination, dir, temp);
    const bool is_linked = error == DosError::none && is_unnamed && temp.empty();
    const DosError closed = close_host(out);
    if (error == DosError::none) error = closed;
    if (error != DosError::none && is_linked) ::unlink(destination.c_str());
    if (error == DosError::none && !temp.empty() &&
        ::rename(temp.c_str(), destination.c_str()) != 0)
        error = last_error();
    if (error != DosError::none && !temp.empty()) ::unlink(temp.c_str());
    return error;
}

// The rest of in into out, in the kernel where it can (both regular files).
DosError copy_rest(int in, int out, bool is_regular) {
    if (is_regular) {
        for (bool is_first = true;; is_first = false) {
            const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n == 0) return DosError::none;
            if (n > 0) continue;
            if (errno == EINTR) continue;
            // Another file system, or one that cannot: byte for byte.
            if (is_first && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                             errno == EOPNOTSUPP || errno == EBADF))
                break;
            return last_error();
        }
    }
    uint8_t chunk[65536];
    for (;;) {
        const HostRead r = read_host(in, chunk, sizeof chunk);
        if (r.error != DosError::none || r.got == 0) return r.error;
        if (const DosError e = write_host(out, chunk, r.got); e != DosError::none) return e;
    }
}

} // namespace

DosError replace_host_file(const std::string& destination, const HostFill& fill) {
    return replace_file(destination, fill, 0666);
}

void use_descriptor_links(bool is_used) {
    can_link_by_descriptor = is_used;
}

DosError copy_host_file(const std::string& source, const std::string& destination) {
    struct stat st {};
    const HostOpened opened = open_and_stat(source, HostOpen::read, st);
    if (opened.fd < 0) return opened.error;
    const HostFd in(opened.fd);
    // A file the kernel gives a size of 0 may still have content (in /proc):
    // it is read.
    const bool is_regular = S_ISREG(st.st_mode) && st.st_size > 0;
    return replace_file(
        destination,
        [&](int out, mode_t& mode) {
            mode = st.st_mode & 0777;
            return copy_rest(in.get(), out, is_regular);
        },
        st.st_mode & 0777);
}

} // namespace pc
