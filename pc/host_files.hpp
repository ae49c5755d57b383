// Files on the host for the DOS side: every descriptor is close-on-exec (a
// started program inherits none), and every failure is a DosError. Whatever
// writes, makes or removes an entry refuses one that really lies on a
// read-only drive, through links or not (access_denied).
#pragma once
#include "pc/drives.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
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
