// Files on the host for the DOS side: every descriptor is close-on-exec (a
// started program inherits none), and every failure is a DosError.
#pragma once
#include "pc/drives.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

enum class HostOpen {
    read,   // must exist
    write,  // created or emptied
    append, // created if missing
};
// -1 on failure, with error set.
int open_host_file(const std::string& host, HostOpen mode, DosError& error);
// got is 0 at the end of the file.
DosError read_host(int fd, void* buffer, size_t size, size_t& got);
DosError write_host(int fd, const void* data, size_t size);
DosError close_host(int fd);

DosError read_host_file(const std::string& host, std::vector<uint8_t>& bytes);
DosError write_host_file(const std::string& host, const void* data, size_t size);

DosError make_host_directory(const std::string& host);
DosError remove_host_file(const std::string& host);

struct HostEntry {
    std::string name; // as on the host
    bool is_directory;
};
DosError list_host_directory(const std::string& host, std::vector<HostEntry>& entries);

// Byte for byte into a new file beside destination, then renamed over it, so a
// failed copy leaves the old destination and no half file. The copy keeps the
// source's permission bits (a copied program stays executable).
DosError copy_host_file(const std::string& source, const std::string& destination);

} // namespace pc
