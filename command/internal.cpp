// The internal commands, with the answers and refusals DOS users know.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/disk_images.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/console.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace command {

namespace {
constexpr int kTabWidth = 8;
constexpr size_t kTypePiece = 4096; // the most of one line TYPE holds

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

int Interpreter::type(const std::vector<std::string>& args) {
    // Devices: NUL is empty, CON the lines typed up to Ctrl+Z; this PC has
    // no printer, serial port or clock device to read.
    if (!args.empty() && pc::is_reserved_name(last_name(args[0]))) {
        const std::string_view last = last_name(args[0]);
        const std::string device = pc::upper_text(last.substr(0, last.find_first_of(".:")));
        if (device == "NUL") return 0;
        if (device != "CON") {
            print_line("Geraet nicht bereit - " + device);
            return 1;
        }
        for (std::string line;;) {
            if (read_typed_line(line, true) != Typed::line) return 1;
            const size_t mark = line.find(kEndMark);
            print_line(line.substr(0, mark));
            if (mark != std::string::npos) return 0;
        }
    }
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
    // "CD A:" shows A:'s directory; "CD A:\X" changes it and stays where it is.
    if (args[0].size() == 2 && args[0][1] == ':') {
        print_line(pc::drive_directory(args[0][0]));
        return 0;
    }
    if (pc::set_drive_directory(args[0]) != pc::DosError::none) {
        print_line("Ungueltiges Verzeichnis");
        return 1;
    }
    return 0;
}

int Interpreter::change_drive(char letter) {
    if (!pc::drive_root(letter)) {
        print_line(pc::disk_image(letter) ? pc::engine_only_words(letter) : "Ungueltiges Laufwerk");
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
    // A directory missing on the way is DOS's "cannot make it", too.
    if (host.error == pc::DosError::path_not_found && !is_unknown_drive(args[0])) {
        print_line("Verzeichnis kann nicht erstellt werden");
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

namespace {

// A pattern that takes every file: "*.*", "????????.???" and the like.
bool takes_every_file(std::string_view pattern) {
    const size_t dot = pattern.find('.');
    if (dot == std::string_view::npos) return false;
    const auto is_whole = [](std::string_view part, size_t width) {
        return part.find_first_not_of("*?") == std::string_view::npos &&
               (part.find('*') != std::string_view::npos || part.size() >= width);
    };
    return is_whole(pattern.substr(0, dot), 8) && is_whole(pattern.substr(dot + 1), 3);
}

// 0, or the errno of the failure (EEXIST: to is there already).
int rename_entry(const std::string& from, const std::string& to, bool is_same_entry) {
    int result = is_same_entry
                     ? ::rename(from.c_str(), to.c_str())
                     : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !is_same_entry) // no such flag on this file system
        result = ::rename(from.c_str(), to.c_str());
    return result == 0 ? 0 : errno;
}

} // namespace

bool Interpreter::ask_yes(std::string_view question, bool& is_yes) {
    for (;;) {
        print_text(std::string(question) + " ");
        std::string answer;
        if (read_typed_line(answer) != Typed::line) return false;
        const std::string word = pc::upper_text(pc::trim(answer));
        if (word.starts_with('J') || word.starts_with('N')) {
            is_yes = word[0] == 'J';
            return true;
        }
    }
}

int Interpreter::delete_files(const std::vector<std::string>& args) {
    // /P asks for each file, wherever it stands.
    bool is_asking = false;
    std::vector<std::string> names;
    for (const std::string& a : args) {
        if (pc::upper_text(a) == "/P")
            is_asking = true;
        else if (a.starts_with('/')) {
            print_line("Ungueltiger Schalter - " + a);
            return 1;
        } else
            names.push_back(a);
    }
    if (!has_parameter(names)) return 1;
    if (names.size() > 1) {
        print_line("Zu viele Parameter");
        return 1;
    }
    const std::string& name = names[0];
    // Wildcards stand in the last name only ("*.*\.." names no directory).
    if (has_wildcard(std::string_view(name).substr(0, name.rfind(last_name(name))))) {
        print_line("Pfad nicht gefunden");
        return 1;
    }
    Listing listing;
    // A directory stands for all its files, as "*.*" in it does.
    if (!find_listing(name, true, listing) || refuses_change(listing)) return 1;
    const pc::HostPath named = pc::resolve(name);
    const bool is_directory = !has_wildcard(last_name(name)) && named.exists && named.is_directory;
    if (is_directory) listing.pattern = "*.*";
    if (!is_asking && takes_every_file(listing.pattern)) {
        bool is_yes = false;
        if (!ask_yes("Alle Dateien im Verzeichnis werden geloescht! Sind Sie sicher (J/N)?",
                     is_yes))
            return 1;
        if (!is_yes) return 0;
    }
    // A name is the one entry it resolves to, not every spelling of it.
    std::vector<std::string> hosts, shown;
    std::string dir = pc::dos_text(listing.dos_dir);
    if (!dir.ends_with('\\')) dir += '\\';
    if (!has_wildcard(listing.pattern) && !is_directory) {
        if (!named.exists || named.is_directory) {
            print_line("Datei nicht gefunden");
            return 1;
        }
        hosts.push_back(named.host);
        shown.push_back(dir + pc::dos_name_of(named.host.substr(named.host.rfind('/') + 1)));
    } else {
        const pc::HostListing listed = pc::list_host_directory(listing.host_dir);
        if (listed.error != pc::DosError::none) {
            print_line("Pfad nicht gefunden");
            return 1;
        }
        // By name, as DIR lists them: the host's directory order is no order
        // a user can foresee when DEL /P asks file by file.
        std::vector<std::pair<std::string, std::string>> matches; // DOS name, host name
        for (const pc::HostEntry& e : listed.entries) {
            const std::string dos_name = pc::dos_name_of(e.name);
            if (e.is_directory || !pc::matches_wildcard(listing.pattern, dos_name)) continue;
            matches.emplace_back(dos_name, e.name);
        }
        std::sort(matches.begin(), matches.end());
        for (const auto& [dos_name, host_name] : matches) {
            hosts.push_back(listing.host_dir + "/" + host_name);
            shown.push_back(dir + dos_name);
        }
    }
    if (hosts.empty()) {
        print_line("Datei nicht gefunden");
        return 1;
    }
    bool is_refused = false;
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (is_stopped()) return 1;
        if (is_asking) {
            bool is_yes = false;
            if (!ask_yes(shown[i] + ",    Loeschen (J/N)?", is_yes)) return 1;
            if (!is_yes) continue;
        }
        if (pc::remove_host_file(hosts[i]) != pc::DosError::none) is_refused = true;
    }
    if (is_refused) {
        print_line("Zugriff verweigert");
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
    // A wildcard matches files, renamed in their directory held open once; a
    // name is the one entry it resolves to, a directory too.
    std::vector<Match> matches;
    std::optional<pc::RenamingDirectory> held;
    if (has_wildcard(listing.pattern)) {
        held.emplace(listing.host_dir);
        matches = matching_entries(listing, held->listing(), false);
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
        const pc::RenameCheck check =
            held ? held->check(m.host_name, host_name)
                 : pc::check_rename(listing.host_dir, m.host_name, host_name);
        // Another spelling of the same entry only changes its case.
        const bool is_same_entry = check.existing == m.host_name;
        if (!check.existing.empty() && !is_same_entry) {
            print_line(kDuplicate);
            status = 1;
            continue;
        }
        if (check.is_read_only) {
            print_line("Zugriff verweigert");
            return 1;
        }
        const int error =
            held ? held->rename(m.host_name, host_name, is_same_entry)
                 : rename_entry(m.host, listing.host_dir + "/" + host_name, is_same_entry);
        if (error != 0) {
            print_line(error == EEXIST ? std::string(kDuplicate)
                                       : path_error_text(pc::dos_error_from_errno(error), name));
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
    if (const std::string serial = serial_line(drive); !serial.empty()) print_line(serial);
    return 0;
}

std::string volume_line(char drive) {
    return std::string(" Datentraeger in Laufwerk ") + pc::upper(drive) + ": hat keine Bezeichnung";
}

std::string serial_line(char drive) {
    // The host file system's id stands for the number DOS gave a disk when
    // it was formatted: it stays the same for the same drive.
    const std::optional<std::string> root = pc::drive_root(drive);
    struct statvfs volume {};
    if (!root || statvfs(root->c_str(), &volume) != 0) return "";
    uint32_t id = 0;
    static_assert(sizeof volume.f_fsid >= sizeof id);
    std::memcpy(&id, &volume.f_fsid, sizeof id);
    char text[48];
    std::snprintf(text, sizeof text, " Datentraegernummer: %04X-%04X", unsigned(id >> 16),
                  unsigned(id & 0xFFFF));
    return text;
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
