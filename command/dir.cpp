// DIR with the switches DOS batch files and utilities use: /W /P /B /S, /O
// for the order and /A for the attributes shown.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>

namespace command {

namespace {

constexpr size_t kWideColumn = 16; // DIR /W: five names to a row of 80
constexpr size_t kWideNames = 5;
constexpr int kPageLines = kTextRows - 1; // DIR /P: the last row for the question

// 1234567 as "1.234.567", as German DOS writes sizes.
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// "05.03.24  13:45": the entry's last change in the host's local time.
std::string date_and_time(const struct stat& st) {
    std::tm local{};
    const std::time_t when = st.st_mtim.tv_sec;
    localtime_r(&when, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d %6s", local.tm_mday, local.tm_mon + 1,
                  local.tm_year % 100,
                  (std::to_string(local.tm_hour) + ":" + (local.tm_min < 10 ? "0" : "") +
                   std::to_string(local.tm_min))
                      .c_str());
    return text;
}

// "README   TXT": the name in its column, the extension in the next.
std::string in_columns(const std::string& name) {
    const size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
    if (dot == std::string::npos) return padded(name, 12);
    return padded(name.substr(0, dot), 8) + " " + padded(name.substr(dot + 1), 3);
}

struct Line {
    std::string name;      // as DOS shows it: 8.3, an alias for a long name
    std::string long_name; // the name on the host, when it is another
    bool is_directory;
    struct stat st;
};

// What the host holds of DOS's attributes: a directory, read-only as a file
// without its owner's write bit, and the archive bit on every file. Nothing
// is hidden or a system file.
bool has_attribute(const Line& l, char attribute) {
    switch (attribute) {
    case 'D': return l.is_directory;
    case 'R': return (l.st.st_mode & S_IWUSR) == 0;
    case 'A': return !l.is_directory;
    default: return false;
    }
}

struct Switches {
    bool is_wide = false, is_paged = false, is_bare = false, is_recursive = false;
    bool is_sorted = false;
    std::string order = "GN";    // /O's letters, '-' before one reverses it
    std::string attributes;      // /A's letters and '-', "" for all
    bool has_attributes = false; // /A given: hidden and system ones too
};

std::string_view extension_of(const std::string& name) {
    const size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
    return dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
}

// Whether a goes before b in the order /O gives.
bool goes_before(const Line& a, const Line& b, std::string_view order) {
    for (size_t i = 0; i < order.size(); ++i) {
        const bool is_reversed = order[i] == '-';
        if (is_reversed && ++i == order.size()) break;
        int c = 0;
        switch (order[i]) {
        case 'N': {
            const std::string an = a.name.substr(0, a.name.find('.'));
            const std::string bn = b.name.substr(0, b.name.find('.'));
            c = less_without_case(an, bn) ? -1 : less_without_case(bn, an) ? 1 : 0;
            if (c == 0)
                c = less_without_case(a.name, b.name) ? -1 : less_without_case(b.name, a.name);
            break;
        }
        case 'E': {
            const std::string ae(extension_of(a.name)), be(extension_of(b.name));
            c = less_without_case(ae, be) ? -1 : less_without_case(be, ae) ? 1 : 0;
            break;
        }
        case 'S': {
            const off_t as = a.is_directory ? 0 : a.st.st_size;
            const off_t bs = b.is_directory ? 0 : b.st.st_size;
            c = as < bs ? -1 : as > bs ? 1 : 0;
            break;
        }
        case 'D':
            c = a.st.st_mtim.tv_sec < b.st.st_mtim.tv_sec   ? -1
                : a.st.st_mtim.tv_sec > b.st.st_mtim.tv_sec ? 1
                                                            : 0;
            break;
        case 'G': c = a.is_directory == b.is_directory ? 0 : a.is_directory ? -1 : 1; break;
        default: break;
        }
        if (c != 0) return is_reversed ? c > 0 : c < 0;
    }
    // Ties in name order, where DOS leaves the directory's own.
    return less_without_case(a.name, b.name);
}

bool is_shown(const Line& l, std::string_view attributes) {
    for (size_t i = 0; i < attributes.size(); ++i) {
        const bool is_negated = attributes[i] == '-';
        if (is_negated && ++i == attributes.size()) break;
        if (has_attribute(l, attributes[i]) == is_negated) return false;
    }
    return true;
}

// "/O:-S" or "/OGN": the letters after the switch's own, the colon dropped.
bool read_letters(std::string_view word, std::string_view allowed, std::string& letters) {
    word.remove_prefix(2);
    if (word.starts_with(':')) word.remove_prefix(1);
    letters.clear();
    for (const char c : word) {
        if (c != '-' && allowed.find(c) == std::string_view::npos) return false;
        letters += c;
    }
    return true;
}

// The words of DIR's line, "/B/S" taken as two switches.
std::vector<std::string> split_switches(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    for (const std::string& a : args) {
        size_t start = 0;
        for (size_t i = 1; i <= a.size(); ++i)
            if (i == a.size() || (a[i] == '/' && a[start] == '/')) {
                words.push_back(a.substr(start, i - start));
                start = i;
            }
    }
    return words;
}

} // namespace

int Interpreter::dir(const std::vector<std::string>& args) {
    Switches sw;
    std::string text;
    for (const std::string& a : split_switches(args)) {
        const std::string word = pc::upper_text(a);
        if (word == "/W") {
            sw.is_wide = true;
        } else if (word == "/P") {
            sw.is_paged = true;
        } else if (word == "/B") {
            sw.is_bare = true;
        } else if (word == "/S") {
            sw.is_recursive = true;
        } else if (word.starts_with("/O") && read_letters(word, "NESDG", sw.order)) {
            sw.is_sorted = true;
            if (sw.order.empty()) sw.order = "GN";
        } else if (word.starts_with("/A") && read_letters(word, "DHSRA", sw.attributes)) {
            sw.has_attributes = true;
        } else if (word.starts_with('/')) {
            print_line("Ungueltiger Schalter - " + a);
            return 1;
        } else if (text.empty()) {
            text = a;
        }
    }
    if (!sw.is_sorted) sw.order = "GN";
    Listing listing;
    if (!find_listing(text, true, listing)) return 1;
    const bool is_all = listing.pattern == "*" || listing.pattern == "*.*";

    int printed = 0;
    const auto say = [&](const std::string& line) {
        print_line(line);
        if (sw.is_paged && ++printed % kPageLines == 0) pause();
        return !is_stopped();
    };
    uint64_t total_files = 0, total_bytes = 0, total_directories = 0;
    bool has_header = false, is_cut = false;
    std::set<std::pair<dev_t, ino_t>> seen; // a link back up is listed once
    // One directory's block; then, with /S, each of its subdirectories.
    const auto list = [&](auto& self, const std::string& host_dir,
                          const pc::DosPath& dos_dir) -> void {
        struct stat dir_st {};
        if (stat(host_dir.c_str(), &dir_st) != 0 ||
            !seen.insert({dir_st.st_dev, dir_st.st_ino}).second)
            return;
        const pc::HostListing listed = pc::list_host_directory(host_dir);
        if (listed.error != pc::DosError::none) return;
        std::vector<std::string> names;
        for (const pc::HostEntry& e : listed.entries) names.push_back(e.name);
        const std::vector<std::string> shown = pc::short_names(names);
        std::vector<Line> lines, subdirectories;
        if (!dos_dir.components.empty() && is_all && !sw.is_bare) {
            lines.push_back({".", "", true, dir_st});
            lines.push_back({"..", "", true, dir_st});
        }
        for (size_t i = 0; i < listed.entries.size(); ++i) {
            const pc::HostEntry& e = listed.entries[i];
            const std::string dos_name = pc::dos_name_of(e.name);
            struct stat st {};
            stat((host_dir + "/" + e.name).c_str(), &st);
            Line l{shown[i], pc::is_long_name(dos_name) ? dos_name : "", e.is_directory, st};
            if (e.is_directory) subdirectories.push_back(l);
            if (!pc::matches_wildcard(listing.pattern, shown[i]) &&
                !pc::matches_wildcard(listing.pattern, dos_name))
                continue;
            lines.push_back(std::move(l));
        }
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const Line& l) { return !is_shown(l, sw.attributes); }),
                    lines.end());
        const auto first = lines.begin() + (!lines.empty() && lines[0].name == "." ? 2 : 0);
        std::stable_sort(first, lines.end(),
                         [&](const Line& a, const Line& b) { return goes_before(a, b, sw.order); });
        std::string dir_text = pc::dos_text(dos_dir);
        if (!lines.empty() && !is_cut) {
            const std::string serial = serial_line(dos_dir.drive);
            if (!sw.is_bare && !has_header &&
                (!say("") || !say(volume_line(dos_dir.drive)) || (!serial.empty() && !say(serial))))
                is_cut = true;
            has_header = true;
            if (!is_cut && !sw.is_bare && (!say(" Verzeichnis von " + dir_text) || !say("")))
                is_cut = true;
            uint64_t files = 0, bytes = 0;
            std::string row;
            for (const Line& l : lines) {
                if (is_cut) break;
                const uint64_t size = l.is_directory ? 0 : uint64_t(l.st.st_size);
                if (l.is_directory) {
                    ++total_directories;
                } else {
                    ++files;
                    bytes += size;
                }
                if (sw.is_bare) {
                    row = sw.is_recursive
                              ? dir_text + (dir_text.ends_with('\\') ? "" : "\\") + l.name
                              : l.name;
                } else if (sw.is_wide) {
                    row += padded(l.is_directory ? "[" + l.name + "]" : l.name, kWideColumn);
                    if (row.size() < kWideColumn * kWideNames) continue;
                } else {
                    row = in_columns(l.name) +
                          (l.is_directory ? "    <DIR>     " : right_aligned(grouped(size), 14)) +
                          " " + date_and_time(l.st);
                    if (!l.long_name.empty()) row += "  " + l.long_name;
                }
                if (!say(row)) is_cut = true;
                row.clear();
            }
            if (!is_cut && !row.empty() && !say(row)) is_cut = true;
            total_files += files;
            total_bytes += bytes;
            if (!is_cut && !sw.is_bare && sw.is_recursive &&
                (!say(right_aligned(std::to_string(files), 9) + " Datei(en)" +
                      right_aligned(grouped(bytes), 21) + " Bytes") ||
                 !say("")))
                is_cut = true;
        }
        if (!sw.is_recursive) return;
        std::sort(subdirectories.begin(), subdirectories.end(),
                  [](const Line& a, const Line& b) { return less_without_case(a.name, b.name); });
        for (const Line& d : subdirectories) {
            if (is_cut) return;
            pc::DosPath sub = dos_dir;
            sub.components.push_back(d.name);
            const pc::HostPath host = pc::resolve(sub);
            if (host.error == pc::DosError::none && host.exists && host.is_directory)
                self(self, host.host, sub);
        }
    };
    list(list, listing.host_dir, listing.dos_dir);
    if (is_cut) return 0;
    if (!has_header) {
        print_line("Datei nicht gefunden");
        return 1;
    }
    if (sw.is_bare) return 0;
    struct statvfs volume {};
    const uint64_t free_bytes = statvfs(listing.host_dir.c_str(), &volume) == 0
                                    ? uint64_t(volume.f_bavail) * volume.f_frsize
                                    : 0;
    if (sw.is_recursive && !say("     Anzahl der angezeigten Dateien:")) return 0;
    if (!say(right_aligned(std::to_string(total_files), 9) + " Datei(en)" +
             right_aligned(grouped(total_bytes), 21) + " Bytes"))
        return 0;
    say(right_aligned(std::to_string(total_directories), 9) + " Verzeichnis(se)" +
        right_aligned(grouped(free_bytes), 15) + " Bytes frei");
    return 0;
}

} // namespace command
