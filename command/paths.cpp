#include "command/paths.hpp"

#include "command/interpreter.hpp"
#include "pc/dos_names.hpp"
#include "pc/host_files.hpp"
#include "services/dos_listing.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>

namespace command {

bool is_unknown_drive(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' && !pc::drive_root(text[0]);
}

std::string_view last_name(std::string_view text) {
    if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.remove_suffix(1);
    const size_t start = text.find_last_of("\\/");
    return start == std::string_view::npos ? text : text.substr(start + 1);
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

std::string path_error_text(pc::DosError error, std::string_view text) {
    return services::path_words(error, text);
}

void say_path_error(pc::DosError error, std::string_view text) {
    print_line(path_error_text(error, text));
}

bool has_parameter(const std::vector<std::string>& args) {
    if (!args.empty()) return true;
    print_line("Erforderlicher Parameter fehlt");
    return false;
}

bool resolve_parameter(const std::vector<std::string>& args, pc::HostPath& host) {
    if (!has_parameter(args)) return false;
    host = pc::resolve(args[0]);
    if (host.error == pc::DosError::none) return true;
    say_path_error(host.error, args[0]);
    return false;
}

std::string locate_listing(std::string_view text, bool is_directory_taken_whole, Listing& out) {
    services::PathListing found;
    const std::string refusal = services::locate_listing(text, is_directory_taken_whole, found);
    if (!refusal.empty()) return refusal;
    out.host_dir = std::move(found.host_dir);
    out.dos_dir = std::move(found.dos_dir);
    if (!found.is_directory) out.pattern = std::move(found.pattern);
    return "";
}

bool find_listing(std::string_view text, bool is_directory_taken_whole, Listing& out) {
    const std::string refusal = locate_listing(text, is_directory_taken_whole, out);
    if (refusal.empty()) return true;
    print_line(refusal);
    return false;
}

bool refuses_change(const Listing& listing) {
    if (!pc::is_read_only_drive(listing.dos_dir.drive)) return false;
    print_line("Zugriff verweigert");
    return true;
}

std::vector<Match> matching_entries(const Listing& listing, bool has_directories) {
    return matching_entries(listing, pc::list_host_directory(listing.host_dir), has_directories);
}

std::vector<Match> matching_entries(const Listing& listing, const pc::HostListing& listed,
                                    bool has_directories) {
    std::vector<Match> matches;
    if (listed.error != pc::DosError::none) return matches;
    for (const pc::HostEntry& e : listed.entries) {
        if (e.is_directory && !has_directories) continue;
        const std::string name = pc::dos_name_of(e.name);
        if (!pc::matches_wildcard(listing.pattern, name)) continue;
        const std::string host =
            listing.host_dir + (listing.host_dir.ends_with('/') ? "" : "/") + e.name;
        matches.push_back({name, e.name, host, e.is_directory, pc::host_name_of(name) != e.name});
    }
    // Each name put in capitals once, not at every comparison of the sort.
    std::vector<std::pair<std::string, size_t>> keys(matches.size());
    for (size_t i = 0; i < matches.size(); ++i) {
        keys[i] = {matches[i].dos_name, i};
        for (char& c : keys[i].first) c = pc::upper(c);
    }
    std::sort(keys.begin(), keys.end()); // byte by byte, 437 past 127 after ASCII
    std::vector<Match> sorted;
    sorted.reserve(matches.size());
    for (const auto& key : keys) sorted.push_back(std::move(matches[key.second]));
    return sorted;
}

void say_unshowable(const Match& match, const Listing& entries) {
    std::string dir = pc::dos_text(entries.dos_dir);
    if (!dir.ends_with('\\')) dir += '\\';
    print_line("Name auf diesem PC nicht darstellbar - " + dir + match.dos_name);
}

pc::DosError path_in(const Listing& listing, std::string_view name, pc::DosPath& path) {
    std::string text = pc::dos_text(listing.dos_dir);
    if (!text.ends_with('\\')) text += '\\';
    path = pc::parse_dos_path(text + std::string(name));
    return path.error;
}

namespace {

std::string apply_to_part(std::string_view pattern, std::string_view part) {
    std::string out;
    size_t i = 0;
    for (const char c : pattern) {
        if (c == '*') {
            if (i < part.size()) out += part.substr(i);
            break;
        }
        if (c != '?')
            out += c;
        else if (i < part.size())
            out += part[i];
        ++i;
    }
    return out;
}

} // namespace

std::string apply_name_pattern(std::string_view pattern, std::string_view name) {
    const size_t pattern_dot = pattern.rfind('.');
    const size_t name_dot = name.rfind('.');
    const std::string_view name_base = name.substr(0, name_dot);
    const std::string_view name_extension =
        name_dot == std::string_view::npos ? std::string_view() : name.substr(name_dot + 1);
    const std::string base = apply_to_part(pattern.substr(0, pattern_dot), name_base);
    if (pattern_dot == std::string_view::npos) return base;
    const std::string extension = apply_to_part(pattern.substr(pattern_dot + 1), name_extension);
    return extension.empty() ? base : base + "." + extension;
}

bool same_file(const std::string& a, const std::string& b, bool is_regular_only) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino && (!is_regular_only || S_ISREG(sa.st_mode));
}

bool less_without_case(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Code page 437 past 127 after ASCII, as DOS sorts.
        return uint8_t(pc::upper(x)) < uint8_t(pc::upper(y));
    });
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string right_aligned(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

} // namespace command
