// What a DOS command's path parameter names, for the interpreter and the
// PC's external commands alike, and DOS's words when it names nothing.
#pragma once
#include "pc/drives.hpp"

#include <string>
#include <string_view>

namespace services {

// DOS's words at the prompt for a path that failed ("Ungueltiges Laufwerk",
// "Pfad nicht gefunden", ...); text is the path as written.
std::string path_words(pc::DosError error, std::string_view text);

// The directory a path names, when it is one and is_directory_whole; else its
// parent, with the last name as the pattern.
struct PathListing {
    std::string host_dir;
    pc::DosPath dos_dir;
    std::string pattern;       // empty when the directory is taken whole
    bool is_directory = false; // the path named a directory, taken whole
};
// "" when found, else the refusal in DOS's words. An empty text is ".".
std::string locate_listing(std::string_view text, bool is_directory_whole, PathListing& out);

} // namespace services
