// The internal commands, with the answers and refusals DOS users know.
#include "pc/command/interpreter.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>

namespace command {

namespace {

constexpr int kTabWidth = 8;

bool is_unknown_drive(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' && !pc::drive_root(text[0]);
}

// A path's refusal, in the words DOS uses for it.
void say_path_error(pc::DosError error, std::string_view text) {
    if (is_unknown_drive(text))
        print_line("Ungueltiges Laufwerk");
    else if (error == pc::DosError::bad_name)
        print_line("Ungueltiger Dateiname");
    else if (error == pc::DosError::file_not_found)
        print_line("Datei nicht gefunden");
    else if (error == pc::DosError::access_denied)
        print_line("Zugriff verweigert");
    else if (error == pc::DosError::disk_full)
        print_line("Datentraeger voll");
    else
        print_line("Pfad nicht gefunden");
}

// False, once said, when a command lacks its parameter.
bool has_parameter(const std::vector<std::string>& args) {
    if (!args.empty()) return true;
    print_line("Erforderlicher Parameter fehlt");
    return false;
}

// The entry a command's path parameter names; false once the refusal is said.
bool resolve_parameter(const std::vector<std::string>& args, pc::HostPath& host) {
    if (!has_parameter(args)) return false;
    host = pc::resolve(args[0]);
    if (host.error == pc::DosError::none) return true;
    say_path_error(host.error, args[0]);
    return false;
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string right_aligned(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

bool less_without_case(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return upper(x) < upper(y); });
}

// The directory a path names, or its parent and the last part as a pattern.
struct Listing {
    std::string host_dir;
    std::string dos_dir;
    std::string pattern = "*";
};

bool find_listing(std::string_view text, bool is_directory_taken_whole, Listing& out) {
    pc::DosPath path;
    if (const pc::DosError e = pc::parse_dos_path(text.empty() ? "." : text, path);
        e != pc::DosError::none) {
        say_path_error(e, text);
        return false;
    }
    const pc::HostPath host = pc::resolve(path);
    if (host.error != pc::DosError::none) {
        say_path_error(host.error, text);
        return false;
    }
    if (host.exists && host.is_directory && is_directory_taken_whole) {
        out.host_dir = host.host;
        out.dos_dir = pc::dos_text(path);
        return true;
    }
    if (path.components.empty()) {
        print_line("Datei nicht gefunden");
        return false;
    }
    out.pattern = path.components.back();
    path.components.pop_back();
    const pc::HostPath parent = pc::resolve(path);
    if (parent.error != pc::DosError::none || !parent.exists || !parent.is_directory) {
        print_line("Pfad nicht gefunden");
        return false;
    }
    out.host_dir = parent.host;
    out.dos_dir = pc::dos_text(path);
    return true;
}

} // namespace

int Interpreter::dir(const std::vector<std::string>& args) {
    Listing listing;
    if (!find_listing(args.empty() ? "" : args[0], true, listing)) return 1;
    std::vector<pc::HostEntry> entries;
    if (const pc::DosError e = pc::list_host_directory(listing.host_dir, entries);
        e != pc::DosError::none) {
        say_path_error(e, listing.dos_dir);
        return 1;
    }
    struct Line {
        std::string name;
        bool is_directory;
        uint64_t size;
    };
    std::vector<Line> lines;
    for (const pc::HostEntry& e : entries) {
        const std::string name = pc::dos_name_of(e.name);
        if (!pc::matches_wildcard(listing.pattern, name)) continue;
        uint64_t size = 0;
        struct stat st {};
        if (!e.is_directory && stat((listing.host_dir + "/" + e.name).c_str(), &st) == 0)
            size = uint64_t(st.st_size);
        lines.push_back({name, e.is_directory, size});
    }
    if (lines.empty()) {
        print_line("Datei nicht gefunden");
        return 1;
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.is_directory != b.is_directory) return a.is_directory;
        return less_without_case(a.name, b.name);
    });
    print_line("");
    print_line(" Verzeichnis von " + listing.dos_dir);
    print_line("");
    uint64_t files = 0, directories = 0, bytes = 0;
    for (const Line& l : lines) {
        print_line(padded(l.name, 13) + " " +
                   (l.is_directory ? std::string("<DIR>     ")
                                   : right_aligned(std::to_string(l.size), 10)));
        if (l.is_directory) {
            ++directories;
        } else {
            ++files;
            bytes += l.size;
        }
    }
    print_line(right_aligned(std::to_string(files), 9) + " Datei(en)  " +
               right_aligned(std::to_string(bytes), 12) + " Bytes");
    print_line(right_aligned(std::to_string(directories), 9) + " Verzeichnis(se)");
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
    std::vector<uint8_t> bytes;
    if (const pc::DosError e = pc::read_host_file(host.host, bytes); e != pc::DosError::none) {
        say_path_error(e, args[0]);
        return 1;
    }
    // Text as the screen shows it: line ends move the cursor, tabs to the next stop.
    std::string line;
    bool is_pending = false;
    for (const uint8_t b : bytes) {
        if (b == 0x1A) break;
        if (b == '\r') continue;
        if (b == '\n') {
            print_line(line);
            line.clear();
            is_pending = false;
            continue;
        }
        if (b == '\t')
            line.append(kTabWidth - line.size() % kTabWidth, ' ');
        else
            line += char(b);
        is_pending = true;
    }
    if (is_pending) print_line(line);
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
    if (host.exists || pc::make_host_directory(host.host) != pc::DosError::none) {
        print_line("Verzeichnis kann nicht erstellt werden");
        return 1;
    }
    return 0;
}

int Interpreter::delete_files(const std::vector<std::string>& args) {
    if (!has_parameter(args)) return 1;
    Listing listing;
    if (!find_listing(args[0], false, listing)) return 1;
    std::vector<pc::HostEntry> entries;
    if (pc::list_host_directory(listing.host_dir, entries) != pc::DosError::none) {
        print_line("Pfad nicht gefunden");
        return 1;
    }
    if (pc::is_read_only_drive(listing.dos_dir[0])) {
        print_line("Zugriff verweigert");
        return 1;
    }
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

int Interpreter::echo(std::string_view rest) {
    // "ECHO." and "ECHO text": the text after the one separator, as written.
    if (!rest.empty() && (rest[0] == '.' || rest[0] == ' ' || rest[0] == '\t')) {
        const std::string_view text = rest.substr(1);
        const std::vector<std::string> words = split_words(text);
        const std::string word = words.size() == 1 ? upper_text(words[0]) : "";
        if (rest[0] != '.' && (word == "OFF" || word == "ON")) {
            is_echo_on_ = word == "ON";
            return 0;
        }
        if (rest[0] == '.' || !words.empty()) {
            print_line(text);
            return 0;
        }
    }
    print_line(is_echo_on_ ? "ECHO ist eingeschaltet" : "ECHO ist ausgeschaltet");
    return 0;
}

} // namespace command
