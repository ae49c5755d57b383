// What the file commands share: a path parameter turned into a directory and a
// name pattern through the drives, the entries that match, and the refusals in
// the words DOS uses for them.
#pragma once
#include "pc/drives.hpp"
#include "pc/host_files.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace command {

bool is_unknown_drive(std::string_view text);
// The last name of a path as typed: "B" of "A:\X\B\", "nul" of "C:nul".
std::string_view last_name(std::string_view text);
bool has_wildcard(std::string_view name);

// The message for a path's refusal; text is the path as typed.
std::string path_error_text(pc::DosError error, std::string_view text);
void say_path_error(pc::DosError error, std::string_view text);

// False, once said, when a command lacks its parameter.
bool has_parameter(const std::vector<std::string>& args);
// The entry a command's path parameter names; false once the refusal is said.
bool resolve_parameter(const std::vector<std::string>& args, pc::HostPath& host);

// The directory a path names, or its parent and the last part as a pattern.
struct Listing {
    std::string host_dir;
    pc::DosPath dos_dir;
    std::string pattern = "*";
};
// The refusal, or "" when the listing is found.
std::string locate_listing(std::string_view text, bool is_directory_taken_whole, Listing& out);
bool find_listing(std::string_view text, bool is_directory_taken_whole, Listing& out);

// A directory of a read-only drive (the system drive Z:) takes no change:
// true once the refusal is said.
bool refuses_change(const Listing& listing);

struct Match {
    std::string dos_name;
    std::string host_name;
    std::string host; // the entry's host path
    bool is_directory;
    // The host name has a character code page 437 lacks (or is no UTF-8): its
    // DOS name shows a '?' there and must never become the name of a new entry.
    bool is_unshowable;
};
// The refusal of such an entry, once said; entries is where it was found.
void say_unshowable(const Match& match, const Listing& entries);
// The entries matching the listing's pattern, in name order without case.
std::vector<Match> matching_entries(const Listing& listing, bool has_directories);
// The same of entries read already.
std::vector<Match> matching_entries(const Listing& listing, const pc::HostListing& listed,
                                    bool has_directories);

// The path of a name in a listed directory, checked as a typed path is.
pc::DosError path_in(const Listing& listing, std::string_view name, pc::DosPath& path);

// A name made from a pattern as COPY and REN make them: "?" takes the
// character in its place, "*" the rest of the name or extension, any other
// character stands for itself ("*.BAK" makes BRIEF.TXT into BRIEF.BAK).
std::string apply_name_pattern(std::string_view pattern, std::string_view name);

// Whether two host paths are one file (links followed); with is_regular_only,
// one regular file, which a copy onto itself would make grow without end.
bool same_file(const std::string& a, const std::string& b, bool is_regular_only = false);
// The refusal of a file that a command reads and writes at once.
inline constexpr std::string_view kInputIsOutput = "Eingabe- und Ausgabedatei sind gleich";

bool less_without_case(const std::string& a, const std::string& b);
std::string padded(std::string text, size_t width);
std::string right_aligned(std::string text, size_t width);

} // namespace command
