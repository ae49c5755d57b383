// DOS paths as text: read against a current directory, written back, and the
// names that are no files (devices) or stand for many (wildcards). What a
// path reaches on the host is the drives' part (drives.hpp).
#pragma once
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// What the DOS side makes of a failure on the host.
enum class DosError {
    none,
    bad_name,       // NUL byte, empty component, name too long
    file_not_found, // the last component is missing
    path_not_found, // a directory on the way is missing, or the drive is unknown
    access_denied,  // exists already, refused, a directory where a file is meant
    disk_full,      // ENOSPC, EDQUOT, EFBIG
};

bool is_drive_letter(char c); // a..z or A..Z
// The letters that name a drive: bit 0 for A:.
using DriveLetters = std::bitset<26>;

struct DosPath {
    char drive = 'C';
    std::vector<std::string> components; // code page 437, "." and ".." resolved
    DosError error = DosError::none;     // why the text was no path; the rest is then partial
};
// Reads a path against here, the current directory. ".." stops at the root.
// The only errors are bad_name and, for a letter not among drives,
// path_not_found.
DosPath read_dos_path(std::string_view text, const DosPath& here, const DriveLetters& drives);
std::string dos_text(const DosPath& path); // "C:\DIR\FILE"

// CON, NUL, PRN, AUX, COM1..COM4, LPT1..LPT3, with or without an extension
// or a colon after it, without case: the devices every directory has on DOS,
// never made as files or directories.
bool is_device_name(std::string_view name);
// Those, CLOCK$, COM5..COM9 and LPT4..LPT9 too: what some DOS, or a DOS
// program, takes for a device. A name the system makes itself is never one.
bool is_reserved_name(std::string_view name);

// DOS wildcards on one name, without case: "*" any run, "?" one character;
// a pattern ending in ".*" also matches a name without a dot.
bool matches_wildcard(std::string_view pattern, std::string_view name);

} // namespace pc
