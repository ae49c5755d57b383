// The internal commands, with the answers and refusals DOS users know.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/console.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace command {

namespace {
constexpr int kTabWidth = 8;
constexpr size_t kTypePiece = 4096; // the most of one line TYPE holds
constexpr size_t kWideColumn = 16;  // DIR /W: five names to a row of 80
constexpr size_t kWideNames = 5;
constexpr int kPageLines = kTextRows - 1; // DIR /P: the last row for the question

// A line as the screen shows DOS's text: a TAB moves to the next multiple of
// eight columns. Into a file the TAB goes as it is.
void print_console_line(std::string_view text) {
    if (!text_output().empty() || text.find('\t') == std::string_view::npos) {
        print_line(text);
        return;
    }
    const int cursor_column = services::text_cursor().column;
    size_t column = cursor_column >= 1 ? size_t(cursor_column - 1) : 0;
    std::string shown;
    for (const char c : text) {
        const size_t width = c == '\t' ? kTabWidth - column % kTabWidth : 1;
        shown.append(width, c == '\t' ? ' ' : c);
        column = (column + width) % kTextColumns;
    }
    print_line(shown);
}
} // namespace

namespace {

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

} // namespace

int Interpreter::dir(const std::vector<std::string>& args) {
    // /W lists names only, five to a row; /P waits for a key after each screenful.
    bool is_wide = false, is_paged = false;
    std::string text;
    for (const std::string& a : args) {
        const std::string word = pc::upper_text(a);
        if (word == "/W") {
            is_wide = true;
        } else if (word == "/P") {
            is_paged = true;
        } else if (word.starts_with('/')) {
            print_line("Ungueltiger Schalter - " + a);
            return 1;
        } else if (text.empty()) {
            text = a;
        }
    }
    Listing listing;
    if (!find_listing(text, true, listing)) return 1;
    const pc::HostListing listed = pc::list_host_directory(listing.host_dir);
    if (listed.error != pc::DosError::none) {
        say_path_error(listed.error, pc::dos_text(listing.dos_dir));
        return 1;
    }
    const std::vector<pc::HostEntry>& entries = listed.entries;
    struct Line {
        std::string name;      // as DOS shows it: 8.3, an alias for a long name
        std::string long_name; // the name on the host, when it is another
        bool is_directory;
        struct stat st;
    };
    // A long name is shown by its alias, in the order the directory lists its
    // entries, as the engine numbers them; the pattern matches either.
    std::vector<std::string> names;
    for (const pc::HostEntry& e : entries) names.push_back(e.name);
    const std::vector<std::string> shown = pc::short_names(names);
    std::vector<Line> lines;
    const bool is_all = listing.pattern == "*" || listing.pattern == "*.*";
    if (!listing.dos_dir.components.empty() && is_all) {
        struct stat st {};
        stat(listing.host_dir.c_str(), &st);
        lines.push_back({".", "", true, st});
        lines.push_back({"..", "", true, st});
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string dos_name = pc::dos_name_of(entries[i].name);
        if (!pc::matches_wildcard(listing.pattern, shown[i]) &&
            !pc::matches_wildcard(listing.pattern, dos_name))
            continue;
        struct stat st {};
        stat((listing.host_dir + "/" + entries[i].name).c_str(), &st);
        lines.push_back(
            {shown[i], pc::is_long_name(dos_name) ? dos_name : "", entries[i].is_directory, st});
    }
    if (lines.empty()) {
        print_line("Datei nicht gefunden");
        return 1;
    }
    std::sort(lines.begin() + (is_all && !listing.dos_dir.components.empty() ? 2 : 0), lines.end(),
              [](const Line& a, const Line& b) {
                  if (a.is_directory != b.is_directory) return a.is_directory;
                  return less_without_case(a.name, b.name);
              });
    int printed = 0;
    const auto say = [&](const std::string& line) {
        print_line(line);
        if (is_paged && ++printed % kPageLines == 0) pause();
        return !is_stopped();
    };
    if (!say("") || !say(volume_line(listing.dos_dir.drive)) ||
        !say(" Verzeichnis von " + pc::dos_text(listing.dos_dir)) || !say(""))
        return 0;
    uint64_t files = 0, directories = 0, bytes = 0;
    std::string row;
    for (const Line& l : lines) {
        const uint64_t size = l.is_directory ? 0 : uint64_t(l.st.st_size);
        if (l.is_directory) {
            ++directories;
        } else {
            ++files;
            bytes += size;
        }
        if (is_wide) {
            const std::string cell =
                padded(l.is_directory ? "[" + l.name + "]" : l.name, kWideColumn);
            row += cell;
            if (row.size() < kWideColumn * kWideNames) continue;
        } else {
            row = in_columns(l.name) +
                  (l.is_directory ? "    <DIR>     " : right_aligned(grouped(size), 14)) + " " +
                  date_and_time(l.st);
            if (!l.long_name.empty()) row += "  " + l.long_name;
        }
        if (!say(row)) return 0;
        row.clear();
    }
    if (!row.empty() && !say(row)) return 0;
    struct statvfs volume {};
    const uint64_t free_bytes = statvfs(listing.host_dir.c_str(), &volume) == 0
                                    ? uint64_t(volume.f_bavail) * volume.f_frsize
                                    : 0;
    if (!say(right_aligned(std::to_string(files), 9) + " Datei(en)" +
             right_aligned(grouped(bytes), 21) + " Bytes"))
        return 0;
    say(right_aligned(std::to_string(directories), 9) + " Verzeichnis(se)" +
        right_aligned(grouped(free_bytes), 15) + " Bytes frei");
    return 0;
}

int Interpreter::type(const std::vector<std::string>& args) {
    pc::HostPath host;
    if (!resolve_parameter(args, host)) return 1;
    if (!host.exists) {
        print_line("Datei nicht gefunden");
        return 1;
    }
    if (host.is_directory) {
        print_line("Zugriff verweigert");
        return 1;
    }
    const pc::HostOpened opened = pc::open_host_file(host.host, pc::HostOpen::read);
    if (opened.fd < 0) {
        say_path_error(opened.error, args[0]);
        return 1;
    }
    const pc::HostFd in(opened.fd);
    // Shown onto itself, a file would grow until the drive is full. The
    // refusal goes to the screen, not into the file it keeps as it is.
    if (const std::string out = text_output(); !out.empty() && same_file(host.host, out, true)) {
        const TextRedirection screen{std::string(), std::nullopt};
        print_line(std::string(kInputIsOutput) + " - " + args[0]);
        return 1;
    }
    // Streamed, so that no file is held whole, and text as the screen shows it:
    // line ends move the cursor, tabs to the next stop. A long line goes out in
    // pieces; its last character waits for the line end, so that a line filling
    // the row adds no blank one.
    std::string pending;
    size_t column = 0;
    bool is_pending = false;
    uint8_t chunk[4096];
    for (bool is_at_end = false; !is_at_end;) {
        if (is_stopped()) return 1;
        const pc::HostRead r = pc::read_host(in.get(), chunk, sizeof chunk);
        if (r.error != pc::DosError::none) {
            if (is_pending) print_line(pending);
            say_path_error(r.error, args[0]);
            return 1;
        }
        const size_t got = r.got;
        is_at_end = got == 0;
        for (size_t i = 0; i < got && !is_at_end; ++i) {
            const uint8_t b = chunk[i];
            if (b == kEndMark) {
                is_at_end = true;
            } else if (b == '\n') {
                print_line(pending);
                pending.clear();
                column = 0;
                is_pending = false;
            } else if (b != '\r') {
                const size_t width = b == '\t' ? kTabWidth - column % kTabWidth : 1;
                pending.append(width, b == '\t' ? ' ' : char(b));
                column += width;
                is_pending = true;
            }
        }
        if (pending.size() > kTypePiece) {
            print_text(std::string_view(pending).substr(0, pending.size() - 1));
            pending.erase(0, pending.size() - 1);
        }
        // A write that failed (a full disk) ends it; the redirection says why.
        if (text_output_error() != 0) return 1;
    }
    if (is_pending) print_line(pending);
    return 0;
}

int Interpreter::change_directory(const std::vector<std::string>& args) {
    if (args.empty()) {
        print_line(pc::current_directory());
        return 0;
    }
    if (is_unknown_drive(args[0])) {
        print_line("Ungueltiges Laufwerk");
        return 1;
    }
    if (pc::change_directory(args[0]) != pc::DosError::none) {
        print_line("Ungueltiges Verzeichnis");
        return 1;
    }
    return 0;
}

int Interpreter::change_drive(char letter) {
    if (!pc::drive_root(letter)) {
        print_line("Ungueltiges Laufwerk");
        return 1;
    }
    if (pc::change_directory(std::string(1, letter) + ":") != pc::DosError::none) {
        print_line("Ungueltiges Laufwerk");
        return 1;
    }
    return 0;
}

int Interpreter::make_directory(const std::vector<std::string>& args) {
    if (!has_parameter(args)) return 1;
    const pc::HostPath host = pc::resolve_for_writing(args[0], pc::NewEntry::directory);
    if (host.error == pc::DosError::bad_name && !is_unknown_drive(args[0])) {
        print_line("Falscher Dateiname oder Dateinummer");
        return 1;
    }
    if (host.error != pc::DosError::none) {
        say_path_error(host.error, args[0]);
        return 1;
    }
    if (host.exists || pc::is_device_name(last_name(args[0])) ||
        pc::make_host_directory(host.host) != pc::DosError::none) {
        print_line("Verzeichnis kann nicht erstellt werden");
        return 1;
    }
    return 0;
}

int Interpreter::remove_directory(const std::vector<std::string>& args) {
    if (!has_parameter(args)) return 1;
    const pc::DosPath path = pc::parse_dos_path(args[0]);
    pc::HostPath host;
    if (path.error != pc::DosError::none) {
        say_path_error(path.error, args[0]);
        return 1;
    }
    if (pc::is_read_only_drive(path.drive)) {
        print_line("Zugriff verweigert");
        return 1;
    }
    if (host = pc::resolve(path); host.error != pc::DosError::none) {
        say_path_error(host.error, args[0]);
        return 1;
    }
    constexpr std::string_view kNotRemovable =
        "Ungueltiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer";
    if (path.components.empty() || !host.exists || !host.is_directory) {
        print_line(kNotRemovable);
        return 1;
    }
    // Neither the current directory nor one it lies in.
    if ((pc::upper_text(pc::current_directory()) + "\\")
            .starts_with(pc::upper_text(pc::dos_text(path)) + "\\")) {
        print_line("Aktuelles Verzeichnis kann nicht entfernt werden");
        return 1;
    }
    if (pc::is_on_read_only_drive(host.host)) {
        print_line("Zugriff verweigert");
        return 1;
    }
    if (::rmdir(host.host.c_str()) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR)
            print_line(kNotRemovable);
        else
            say_path_error(pc::dos_error_from_errno(errno), args[0]);
        return 1;
    }
    return 0;
}

int Interpreter::delete_files(const std::vector<std::string>& args) {
    if (!has_parameter(args)) return 1;
    Listing listing;
    if (!find_listing(args[0], false, listing) || refuses_change(listing)) return 1;
    // A name is the one entry it resolves to, not every spelling of it.
    if (!has_wildcard(listing.pattern)) {
        const pc::HostPath named = pc::resolve(args[0]);
        if (!named.exists || named.is_directory) {
            print_line("Datei nicht gefunden");
            return 1;
        }
        if (pc::remove_host_file(named.host) != pc::DosError::none) {
            print_line("Zugriff verweigert");
            return 1;
        }
        return 0;
    }
    const pc::HostListing listed = pc::list_host_directory(listing.host_dir);
    if (listed.error != pc::DosError::none) {
        print_line("Pfad nicht gefunden");
        return 1;
    }
    const std::vector<pc::HostEntry>& entries = listed.entries;
    int deleted = 0;
    bool is_refused = false;
    for (const pc::HostEntry& e : entries) {
        if (e.is_directory || !pc::matches_wildcard(listing.pattern, pc::dos_name_of(e.name)))
            continue;
        if (pc::remove_host_file(listing.host_dir + "/" + e.name) != pc::DosError::none) {
            is_refused = true;
            continue;
        }
        ++deleted;
    }
    if (is_refused) {
        print_line("Zugriff verweigert");
        return 1;
    }
    if (deleted == 0) {
        print_line("Datei nicht gefunden");
        return 1;
    }
    return 0;
}

int Interpreter::rename_files(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        print_line("Erforderlicher Parameter fehlt");
        return 1;
    }
    if (args.size() > 2) {
        print_line("Zu viele Parameter");
        return 1;
    }
    // The new name is a name only: the entry stays in its directory.
    const std::string& pattern = args[1];
    if (pattern.find_first_of("\\/:") != std::string::npos) {
        print_line("Ungueltiger Parameter - " + pattern);
        return 1;
    }
    Listing listing;
    if (!find_listing(args[0], false, listing) || refuses_change(listing)) return 1;
    // A wildcard matches files; a name is the one entry it resolves to, a
    // directory too.
    std::vector<Match> matches;
    if (has_wildcard(listing.pattern)) {
        matches = matching_entries(listing, false);
    } else if (const pc::HostPath named = pc::resolve(args[0]); named.exists) {
        const std::string host_name = named.host.substr(named.host.rfind('/') + 1);
        matches.push_back(
            {pc::dos_name_of(host_name), host_name, named.host, named.is_directory, false});
    }
    constexpr std::string_view kDuplicate = "Doppelter Dateiname oder Datei nicht gefunden";
    if (matches.empty()) {
        print_line(kDuplicate);
        return 1;
    }
    int status = 0;
    for (const Match& m : matches) {
        if (m.is_unshowable) {
            say_unshowable(m, listing);
            status = 1;
            continue;
        }
        const std::string name = apply_name_pattern(pattern, m.dos_name);
        pc::DosPath target;
        if (path_in(listing, name, target) != pc::DosError::none ||
            target.components.size() != listing.dos_dir.components.size() + 1 ||
            target.components.back() != name || !pc::is_makeable_name(name)) {
            print_line("Ungueltiger Dateiname");
            return 1;
        }
        if (name == m.dos_name) continue;
        if (pc::is_device_name(name)) {
            print_line(kDuplicate);
            status = 1;
            continue;
        }
        const std::string host_name = pc::host_name_of(name);
        // Another spelling of the same entry only changes its case.
        const std::string existing = pc::find_entry(listing.host_dir, host_name);
        const bool is_same_entry = existing == m.host_name;
        if (!existing.empty() && !is_same_entry) {
            print_line(kDuplicate);
            status = 1;
            continue;
        }
        const std::string host = listing.host_dir + "/" + host_name;
        if (pc::is_any_on_read_only_drive(listing.host_dir, {m.host_name, host_name})) {
            print_line("Zugriff verweigert");
            return 1;
        }
        int result = is_same_entry ? ::rename(m.host.c_str(), host.c_str())
                                   : ::renameat2(AT_FDCWD, m.host.c_str(), AT_FDCWD, host.c_str(),
                                                 RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL && !is_same_entry) // no such flag on this file system
            result = ::rename(m.host.c_str(), host.c_str());
        if (result != 0) {
            print_line(errno == EEXIST ? std::string(kDuplicate)
                                       : path_error_text(pc::dos_error_from_errno(errno), name));
            status = 1;
        }
    }
    return status;
}

int Interpreter::echo(std::string_view rest) {
    // "ECHO." and "ECHO text": the text after the one separator, as written.
    if (!rest.empty() && (rest[0] == '.' || rest[0] == ' ' || rest[0] == '\t')) {
        const std::string_view text = rest.substr(1);
        const std::vector<std::string> words = split_words(text);
        const std::string word = words.size() == 1 ? pc::upper_text(words[0]) : "";
        if (rest[0] != '.' && (word == "OFF" || word == "ON")) {
            is_echo_on_ = word == "ON";
            return 0;
        }
        if (rest[0] == '.' || !words.empty()) {
            print_console_line(text);
            return 0;
        }
    }
    print_line(is_echo_on_ ? "ECHO ist eingeschaltet" : "ECHO ist ausgeschaltet");
    return 0;
}

} // namespace command

namespace command {

int Interpreter::date_or_time(bool is_date, const std::vector<std::string>& args) {
    // As DOS: the value and a question for a new one, which Enter leaves.
    if (args.empty()) {
        print_line(is_date ? "Aktuelles Datum: " + date_text()
                           : "Aktuelle Uhrzeit: " + time_text());
        print_text(is_date ? "Neues Datum eingeben (TT.MM.JJJJ): " : "Neue Uhrzeit eingeben: ");
        std::string line;
        if (read_typed_line(line) != Typed::line) return 1;
        if (pc::trim(line).empty()) return 0;
    }
    print_line(is_date ? "Das Datum kommt von der Uhr des Rechners und bleibt"
                       : "Die Uhrzeit kommt von der Uhr des PCs und bleibt");
    return 1;
}

int Interpreter::volume(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        print_line("Zu viele Parameter");
        return 1;
    }
    char drive = pc::current_drive();
    if (!args.empty()) {
        const std::string& a = args[0];
        if (a.size() != 2 || a[1] != ':') {
            print_line("Ungueltiger Parameter - " + a);
            return 1;
        }
        drive = pc::upper(a[0]);
    }
    if (!pc::drive_root(drive)) {
        print_line("Ungueltiges Laufwerk");
        return 1;
    }
    print_line("");
    print_line(volume_line(drive));
    return 0;
}

std::string volume_line(char drive) {
    return std::string(" Datentraeger in Laufwerk ") + pc::upper(drive) + ": hat keine Bezeichnung";
}

int Interpreter::switch_setting(std::string_view name, bool& is_on,
                                const std::vector<std::string>& args) {
    if (args.empty()) {
        print_line(std::string(name) + (is_on ? " ist eingeschaltet" : " ist ausgeschaltet"));
        return 0;
    }
    const std::string word = pc::upper_text(args[0]);
    if (args.size() > 1 || (word != "ON" && word != "OFF")) {
        print_line("ON oder OFF angeben");
        return 1;
    }
    is_on = word == "ON";
    return 0;
}

} // namespace command
