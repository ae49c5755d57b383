// Directories as the external commands walk them: the entries with the names
// DOS shows, and a parameter taken apart into a directory and a pattern.
#pragma once
#include "pc/dos_path.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utilities {

struct Entry {
    std::string name; // as DOS shows it: "BRIEF.TXT", "EINLAN~1.TXT"
    std::string host; // the host path
    bool is_directory = false;
};
// The entries of a host directory by their DOS names, in name order.
std::vector<Entry> entries_of(const std::string& host_dir);

// A parameter as a directory and the names in it: an existing directory
// stands for all its entries ("*.*") when is_directory_whole; else the last
// name is the pattern. prefix is the directory as written, ready for a name
// ("", "SUB\", "A:").
struct Located {
    std::string host_dir;
    std::string prefix;
    std::string pattern = "*.*";
    bool is_directory = false; // the parameter named a directory
};
// "" when found, else the refusal in DOS's words.
std::string locate(std::string_view text, bool is_directory_whole, Located& out);
// DOS's words for a path that failed: "Ungueltiges Laufwerk", "Pfad nicht
// gefunden", ...
std::string path_refusal(pc::DosError error, std::string_view text);
bool has_wildcard(std::string_view name);
// The directories a walk stands in, from its start down: a link leading back
// to one of them is not walked again, so a walk through links always ends.
class WalkPath {
  public:
    bool enter(const std::string& host_dir); // false when already inside it
    void leave() { inside_.pop_back(); }

  private:
    std::vector<std::pair<unsigned long, unsigned long>> inside_; // device, inode
};
// The same host entry, links followed.
bool is_same_entry(const std::string& a, const std::string& b);

} // namespace utilities
