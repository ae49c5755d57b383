#include "pc/dos_path.hpp"

#include "pc/dos_names.hpp"

namespace pc {

bool is_drive_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

DosPath read_dos_path(std::string_view text, const DosPath& here, const DriveLetters& drives) {
    DosPath path{here.drive, {}};
    const auto failed = [&](DosError e) {
        path.error = e;
        return path;
    };
    if (text.empty() || text.find('\0') != std::string_view::npos)
        return failed(DosError::bad_name);
    if (text.size() >= 2 && text[1] == ':') {
        if (!is_drive_letter(text[0])) return failed(DosError::bad_name);
        path.drive = upper(text[0]);
        text.remove_prefix(2);
    }
    const size_t d = size_t(path.drive - 'A');
    if (d >= drives.size() || !drives[d]) return failed(DosError::path_not_found);
    const bool is_absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
    if (is_absolute)
        text.remove_prefix(1);
    else if (path.drive == here.drive)
        path.components = here.components;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\\/");
        const std::string_view name = text.substr(0, end);
        const bool is_last = end == std::string_view::npos || end + 1 == text.size();
        if (name.empty()) return failed(DosError::bad_name); // a doubled separator
        if (name == "..") {
            if (!path.components.empty()) path.components.pop_back();
        } else if (name != ".") {
            path.components.emplace_back(name);
        }
        if (is_last) break;
        text.remove_prefix(end + 1);
    }
    return path;
}

std::string dos_text(const DosPath& path) {
    std::string s{path.drive, ':', '\\'};
    for (size_t i = 0; i < path.components.size(); ++i) {
        if (i) s += '\\';
        s += path.components[i];
    }
    return s;
}

bool is_device_name(std::string_view name) {
    if (name.ends_with(':')) name.remove_suffix(1);
    const std::string_view base = name.substr(0, name.find('.'));
    for (const std::string_view device : {"CON", "NUL", "PRN", "AUX"})
        if (same_without_case(base, device)) return true;
    if (base.size() != 4) return false;
    const char last = base[3];
    return (same_without_case(base.substr(0, 3), "COM") && last >= '1' && last <= '4') ||
           (same_without_case(base.substr(0, 3), "LPT") && last >= '1' && last <= '3');
}

bool is_reserved_name(std::string_view name) {
    if (is_device_name(name)) return true;
    if (name.ends_with(':')) name.remove_suffix(1);
    const std::string_view base = name.substr(0, name.find('.'));
    if (same_without_case(base, "CLOCK$")) return true;
    return base.size() == 4 &&
           (same_without_case(base.substr(0, 3), "COM") ||
            same_without_case(base.substr(0, 3), "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

bool matches_wildcard(std::string_view pattern, std::string_view name) {
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return matches_wildcard(pattern.substr(0, pattern.size() - 2), name);
    // Greedy matching with one backtrack point: linear enough for names.
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

} // namespace pc
