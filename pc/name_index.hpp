// Names of host directories looked up without case at a constant cost: each
// directory looked into is read once into an index of its names, which the
// kernel's change notices (inotify) keep up to date as entries come and go,
// whoever makes the change. The index is checked against the directory's
// inode, modification and change time at every lookup as well, so a change
// the notices miss makes it read again. Without notices (none left on the
// host) an index is trusted only when the directory had not changed for a
// while before it was read: a later change within the same tick of the
// file system's clock would leave the times as they were. On a network file
// system (or FUSE), where other hosts change directories unseen, a directory
// is read at every lookup that needs it, as without an index.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace pc {

// Names compared without case (letters a-z only): each name's spellings.
class NameSpellings {
  public:
    void add(std::string_view name);
    void remove(std::string_view name);
    // A directory's names read unsorted, then sorted once.
    void add_unsorted(std::string_view name);
    void sort();
    // The exact spelling when it is there, else the first in byte order;
    // empty when there is none.
    std::string spelling_of(std::string_view name) const;
    bool has(std::string_view name) const;

  private:
    // Folded name: its spellings, sorted by byte.
    std::unordered_map<std::string, std::vector<std::string>> spellings_;
};

// The entry of dir spelled as host_name without case (letters a-z only): the
// exact spelling when it is there, else the first in byte order. Empty when
// there is none; nullopt when dir is no directory that can be read.
// dir_stat, when given, is dir's stat taken just before. A name missing
// while a rename in dir is told only half (its notices come one after the
// other) is looked for in the directory itself.
std::optional<std::string> spelling_in(const std::string& dir, std::string_view host_name,
                                       const struct stat* dir_stat = nullptr);

// The same answer from an index of the directory dir_stat describes (its
// stat just taken) that is kept and current, without reading the directory:
// nullopt when there is none, or it cannot tell yet.
std::optional<std::string> known_spelling(std::string_view host_name, const struct stat& dir_stat);

// A number that changes whenever dir's entries may have changed, while an
// index of dir is kept and current: what is known of dir under one number
// stays true. nullopt when nothing may be kept (no index can be).
std::optional<uint64_t> names_generation(const std::string& dir);

// Whether lookups in dir are served by an index kept up to date by change
// notices (false where the host gives none): for tests and benchmarks.
bool is_watched_by_index(const std::string& dir);

// Forgets every index and gives up change notices from now on (as when the
// host has none left), or takes them up again: for tests.
void use_change_notices(bool is_used);

} // namespace pc
