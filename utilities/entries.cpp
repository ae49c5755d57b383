#include "utilities/entries.hpp"

#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/dos_listing.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace utilities {

std::vector<Entry> entries_of(const std::string& host_dir) {
    const pc::HostListing listing = pc::list_host_directory(host_dir);
    std::vector<std::string> host_names;
    for (const pc::HostEntry& e : listing.entries) host_names.push_back(e.name);
    const std::vector<std::string> names = pc::short_names(host_names);
    std::vector<Entry> entries;
    for (size_t i = 0; i < listing.entries.size() && i < names.size(); ++i) {
        const pc::HostEntry& e = listing.entries[i];
        if (e.name == "." || e.name == "..") continue;
        entries.push_back({names[i], host_dir + "/" + e.name, e.is_directory});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

std::string path_refusal(pc::DosError error, std::string_view text) {
    return services::path_words(error, text);
}

std::string locate(std::string_view text, bool is_directory_whole, Located& out) {
    out = Located{};
    services::PathListing found;
    if (std::string refusal = services::locate_listing(text, is_directory_whole, found);
        !refusal.empty())
        return refusal;
    out.host_dir = std::move(found.host_dir);
    out.is_directory = found.is_directory;
    std::string prefix(text);
    if (found.is_directory) {
        if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' &&
            prefix.back() != ':')
            prefix += '\\';
        out.prefix = prefix;
        return "";
    }
    out.pattern = std::move(found.pattern);
    const size_t cut = prefix.find_last_of("\\/:");
    out.prefix = cut == std::string::npos ? "" : prefix.substr(0, cut + 1);
    return "";
}

bool WalkPath::enter(const std::string& host_dir) {
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0) return false;
    const std::pair<unsigned long, unsigned long> id{st.st_dev, st.st_ino};
    for (const auto& i : inside_)
        if (i == id) return false;
    inside_.push_back(id);
    return true;
}

bool is_same_entry(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace utilities
