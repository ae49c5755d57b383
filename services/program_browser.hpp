// What "Symbol anlegen" offers to choose from: the PC's drives, the entries
// of a directory a user may start, and the pictures of the installation.
// Names in code page 437.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether the name ends as an archive the desktop unpacks (.ZIP, .7Z, .LZH,
// .LHA, in any case). No ARJ: libarchive reads none.
bool is_archive_name(std::string_view name);
// A directory's subdirectories, the files a user may start (.EXE, .COM,
// .BAT) and the archives, directories first, each group in name order; at
// most kMaxListed.
inline constexpr size_t kMaxListed = 2000;
struct ListedEntry {
    std::string name;
    bool is_directory = false;
};
std::string list_program_directory(std::string_view dos_dir, std::vector<ListedEntry>& entries);
// The pictures of system\icons\ a desktop can draw (small regular files), in name order.
std::vector<std::string> installed_pictures(std::string_view install_dir);
// The letters of the PC's drives, in order.
std::vector<char> drive_letters();
// The host file a DOS path of the PC names; "" when it names none.
std::string host_file_of(std::string_view dos_path);
