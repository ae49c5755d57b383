// Files on the host for the DOS side: every descriptor is close-on-exec (a
// started program inherits none), and every failure is a DosError. Whatever
// writes, makes or removes an entry refuses one that really lies on a
// read-only drive, through links or not (access_denied).
#pragma once
#include "pc/drives.hpp"
#include "pc/name_index.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace pc {

enum class HostOpen {
    read,   // must exist
    write,  // created or emptied
    append, // created if missing
};
// fd is -1 on failure; size is the file's size at opening.
struct HostOpened {
    DosError error = DosError::none;
    int fd = -1;
    uint64_t size = 0;
    bool is_regular = false; // a file whose size is its content's
};
HostOpened open_host_file(const std::string& host, HostOpen mode);
struct HostRead {
    DosError error = DosError::none;
    size_t got = 0; // 0 at the end of the file
};
HostRead read_host(int fd, void* buffer, size_t size);
DosError write_host(int fd, const void* data, size_t size);
DosError close_host(int fd);
// Reads until size bytes are in or the file ends.
HostRead read_host_fully(int fd, void* buffer, size_t size);

// Closes a descriptor when it goes out of scope.
class HostFd {
  public:
    explicit HostFd(int fd) : fd_(fd) {}
    ~HostFd() {
        if (fd_ >= 0) close_host(fd_);
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

struct HostBytes {
    DosError error = DosError::none;
    std::vector<uint8_t> bytes{}; // what was read before any error
};
HostBytes read_host_file(const std::string& host);
DosError write_host_file(const std::string& host, const void* data, size_t size);

DosError make_host_directory(const std::string& host);
DosError remove_host_file(const std::string& host);
DosError remove_host_directory(const std::string& host); // an empty one

struct HostEntry {
    std::string name; // as on the host
    bool is_directory;
};
struct HostListing {
    DosError error = DosError::none;
    std::vector<HostEntry> entries{};
};
HostListing list_host_directory(const std::string& host);

// A directory held by its descriptor for the renames of many of its entries:
// read and checked against the read-only drives once, each rename made
// relative to the descriptor, so the path swapped for a link meanwhile leads
// no rename elsewhere. A new name's entry in another spelling is told from
// the names read, kept as entries are renamed; one the host makes meanwhile
// in the exact spelling the rename itself refuses.
class RenamingDirectory {
  public:
    explicit RenamingDirectory(const std::string& dir);
    ~RenamingDirectory();
    RenamingDirectory(const RenamingDirectory&) = delete;
    RenamingDirectory& operator=(const RenamingDirectory&) = delete;
    // Its entries as list_host_directory gives them.
    const HostListing& listing() const { return listing_; }
    // As check_rename for this directory.
    RenameCheck check(const std::string& from, const std::string& to) const;
    // 0, or the errno of the failure (EEXIST: to is there already).
    int rename(const std::string& from, const std::string& to, bool is_same_entry);

  private:
    std::string dir_;
    int fd_ = -1;
    HostListing listing_;
    NameSpellings names_;
    std::unordered_map<std::string, unsigned char> kinds_; // name: its d_type
    bool has_read_only_drives_ = false;
    std::optional<std::string> real_; // where it really lies
};

// What fill writes to a descriptor goes into a new file beside destination,
// which is then renamed over it: a failure leaves the old destination and no
// half file, and fill may still read the old destination whole. fill may set
// mode, the new file's permission bits; left alone they are 0666 less the umask.
using HostFill = std::function<DosError(int fd, mode_t& mode)>;
DosError replace_host_file(const std::string& destination, const HostFill& fill);

// New files are linked in by their descriptor where the kernel allows it,
// else through /proc; false takes /proc (for the tests of both ways).
void use_descriptor_links(bool is_used);

// Byte for byte, through replace_host_file. The copy keeps the source's
// permission bits (a copied program stays executable).
DosError copy_host_file(const std::string& source, const std::string& destination);

} // namespace pc
