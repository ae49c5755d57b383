// Drive letters on host directories, and DOS paths resolved inside them.
//
// A path is resolved one component at a time; letters are compared without
// case (an exact match wins), and ".." stops at the drive root, so nothing a
// path says reaches outside its drive. Symbolic links already inside a drive
// are followed: the installation puts them there.
#pragma once
#include "pc/dos_path.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// What the DOS side makes of a host call's errno value.
DosError dos_error_from_errno(int error_number);

// "A=/x/a;C=/x/c": replaces the whole table and forgets the current directory.
// Without a call the table comes from SKAVO_DRIVES (no drives when unset).
// Malformed entries are ignored; relative roots are taken from the host's
// current directory. The drives whose letters read_only holds ("Z", from
// SKAVO_READ_ONLY_DRIVES without a call) are read, never written.
void set_drives(std::string_view mapping, std::string_view read_only = "");

// The host directory of each drive letter (a capital), as SKAVO_DRIVES has it.
using DriveMap = std::map<char, std::string>;
std::string drives_setting(const DriveMap& drives); // "A=/x/a;C=/x/c"

// One "--drive L=DIR" of the host's command lines: the letter made a capital
// and DIR an absolute path without links; the fault, if any, inside. A path
// holding ';' is refused: in the setting it would name another directory.
struct DriveOption {
    enum class Fault { none, not_letter_and_dir, not_directory, separator_in_path };
    Fault fault = Fault::none;
    char letter = 0;
    std::string dir;
};
DriveOption read_drive_option(std::string_view value);

std::optional<std::string> drive_root(char letter);
bool is_read_only_drive(char letter);
// Whether a host entry lies on a read-only drive where it really is: the
// directory holding it after links, or, when it is a link, any entry the link
// leads through. A link planted on C: never makes Z: writable.
bool is_on_read_only_drive(const std::string& host);
// Whether directory dir lies on a read-only drive where it really is: a new
// entry made in it would.
bool is_directory_on_read_only_drive(const std::string& dir);
// A rename in directory dir of its entry from to the name to, the directory
// looked at once: the entry there of to's name in any spelling (empty when
// there is none, see find_entry), and whether from or to is read-only.
struct RenameCheck {
    std::string existing;
    bool is_read_only = false;
};
RenameCheck check_rename(const std::string& dir, const std::string& from, const std::string& to);
// Where directory dir, held open as the descriptor fd, really lies: the
// place checked is that descriptor's own directory. nullopt when it cannot be
// told.
std::optional<std::string> real_place_of(int fd, const std::string& dir);
bool has_read_only_drives();
// Whether the entry name of the directory that really is real_dir lies on a
// read-only drive: there, or, when it may be a link, where its links lead.
bool is_read_only_entry(const std::string& real_dir, const std::string& name, bool may_be_link);
// Directories are checked for links by openat2 where the kernel has it, else
// by realpath answers kept per directory; false checks as without openat2
// (for the tests of both ways).
void use_openat2_for_link_checks(bool is_used);

// Reads a path against the current directory (read_dos_path with the drives
// there are).
DosPath parse_dos_path(std::string_view text);

struct HostPath {
    DosError error = DosError::none;
    std::string host;          // the entry as found; a missing last one as written
    bool exists = false;       // the last component names an entry
    bool is_directory = false; // ... and it is a directory
};
// Every component but the last must be an existing directory (path_not_found);
// a path that failed to parse gives its own error.
HostPath resolve(const DosPath& path);
HostPath resolve(std::string_view text);

// Whether DOS can make an entry of this name (one component): no wildcard,
// colon, double quote or control character.
bool is_makeable_name(std::string_view name);

// Where a file or directory is made or written. The name's existing entry in
// any spelling is looked up afresh, never from spellings kept from before, so
// a write never makes a second spelling of a name. bad_name for a name DOS
// cannot make: a wildcard, a colon after the drive, a double quote or a
// control character in any component, or, for a file, a trailing separator.
// access_denied on a read-only drive.
enum class NewEntry { file, directory };
HostPath resolve_for_writing(std::string_view text, NewEntry kind);

// The entry of directory dir whose name equals name without case, preferring
// an exact match; empty when there is none.
std::string find_entry(const std::string& dir, std::string_view host_name);

// The names DOS shows for the entries of one host directory, given in the
// order the directory lists them: a name DOS can hold (eight characters, a dot
// and three, no blank) in capitals; any other an alias of its first letters
// but blanks, "~N" and the first three of its last extension, "LANGER~1.TXT",
// N counting the names of the same first six letters in the directory's
// order, as the emulator engine counts them, past the names that exist. Each
// command reaches the entry by its alias, and a DOS program in the engine
// sees the same one.
std::vector<std::string> short_names(const std::vector<std::string>& host_names);
// Whether a DOS name needs an alias to be shown as DOS shows names.
bool is_long_name(std::string_view dos_name);

// The DOS name of a host name (UTF-8 there, code page 437 here), and back.
std::string host_name_of(std::string_view dos_name);
std::string dos_name_of(std::string_view host_name);

// The current directory is the host's own, seen through the drives (the
// longest root containing it). A host directory outside every drive counts as
// the root of C:.
std::string current_directory(); // "C:\SKAVO"
char current_drive();
// Also the way to change drives: "A:" goes to the directory A: keeps (its
// root when that went). Each drive keeps its own current directory.
DosError change_directory(std::string_view text);
// CD with a drive: that drive's directory, the current one only when the
// drive is current.
DosError set_drive_directory(std::string_view text);
std::string drive_directory(char drive); // "A:\SPIELE"
// The DOS path of a host path, if it lies on a drive.
std::optional<std::string> dos_path_of(std::string_view host_path);

} // namespace pc
