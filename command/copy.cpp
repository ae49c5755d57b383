// COPY: files one to one (wildcards, into a directory, names made from a
// pattern), or joined into one ("A+B C", "*.TXT ALLE.TXT"). /A reads a source
// up to its Ctrl+Z and ends a destination with one, the default when joining;
// /B, the default for one file to one, takes files whole.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/dos_names.hpp"
#include "pc/host_files.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace command {

namespace {

enum class Mode { unset, text, binary };

// A parameter as typed: "A+B" or "A + B" is one, with the mode a switch gave it.
struct Item {
    std::string text;
    Mode mode;
};

struct Source {
    std::string dos;
    std::string host;
    bool is_listed; // came from a wildcard or a directory: its name is shown
};

// The sources one after another, text ones up to their Ctrl+Z, with the first
// one's permission bits.
pc::DosError write_joined(const std::vector<std::string>& sources, bool is_text_source,
                          bool has_end_mark, const std::string& destination) {
    return pc::replace_host_file(destination, [&](int out, mode_t& mode) {
        pc::DosError error = pc::DosError::none;
        uint8_t chunk[65536];
        for (size_t i = 0; i < sources.size(); ++i) {
            const pc::HostOpened opened = pc::open_host_file(sources[i], pc::HostOpen::read);
            if (opened.fd < 0) return opened.error;
            const pc::HostFd in(opened.fd);
            struct stat st {};
            // A device (NUL) gives no permission bits to a file.
            if (i == 0 && fstat(in.get(), &st) == 0 && S_ISREG(st.st_mode))
                mode = st.st_mode & 0777;
            for (;;) {
                const pc::HostRead r = pc::read_host(in.get(), chunk, sizeof chunk);
                error = r.error;
                if (error != pc::DosError::none || r.got == 0) break;
                size_t got = r.got;
                const void* mark = is_text_source ? std::memchr(chunk, kEndMark, got) : nullptr;
                if (mark) got = size_t(static_cast<const uint8_t*>(mark) - chunk);
                if ((error = pc::write_host(out, chunk, got)) != pc::DosError::none || mark) break;
            }
            if (error != pc::DosError::none) return error;
        }
        return has_end_mark ? pc::write_host(out, &kEndMark, 1) : pc::DosError::none;
    });
}

// The name of the device a name stands for ("NUL" for C:\X\nul.txt), or "".
std::string device_named(std::string_view text) {
    const std::string_view last = last_name(text);
    if (!pc::is_reserved_name(last)) return "";
    return pc::upper_text(last.substr(0, last.find_first_of(".:")));
}

// The files a source parameter names; false, once said, when there are none
// or some are left out.
bool add_sources(std::string_view text, std::vector<Source>& sources) {
    // NUL reads as an empty file; this PC has no other device to read from.
    if (const std::string device = device_named(text); !device.empty()) {
        if (device == "NUL") {
            sources.push_back({"NUL", "/dev/null", false});
            return true;
        }
        print_line("Geraet nicht bereit - " + device);
        return false;
    }
    Listing listing;
    if (const std::string refusal = locate_listing(text, true, listing); !refusal.empty()) {
        print_line(refusal == "Datei nicht gefunden" ? refusal + " - " + std::string(text)
                                                     : refusal);
        return false;
    }
    const pc::HostPath named = pc::resolve(text);
    if (named.exists && !named.is_directory) {
        const pc::DosPath path = pc::parse_dos_path(text);
        sources.push_back({pc::dos_text(path), named.host, false});
        return true;
    }
    bool is_found = false, is_skipped = false;
    if (named.is_directory || has_wildcard(listing.pattern)) {
        for (const Match& m : matching_entries(listing, false)) {
            if (m.is_unshowable) {
                say_unshowable(m, listing);
                is_skipped = true;
                continue;
            }
            pc::DosPath path;
            if (path_in(listing, m.dos_name, path) != pc::DosError::none) continue;
            sources.push_back({pc::dos_text(path), m.host, true});
            is_found = true;
        }
    }
    if (!is_found && !is_skipped) print_line("Datei nicht gefunden - " + std::string(text));
    return is_found && !is_skipped;
}

// Switches apply to the parameter before them and to all after, as on DOS.
bool read_items(const std::vector<std::string>& args, std::vector<Item>& items) {
    Mode mode = Mode::unset;
    for (const std::string& word : args) {
        if (word.starts_with('/')) {
            const std::string name = pc::upper_text(word);
            if (name == "/A" || name == "/B") {
                mode = name == "/A" ? Mode::text : Mode::binary;
                if (!items.empty()) items.back().mode = mode;
            } else if (name != "/V" && name != "/Y" && name != "/-Y") {
                print_line("Ungueltiger Schalter - " + word);
                return false;
            }
            continue;
        }
        if (!items.empty() && (items.back().text.ends_with('+') || word.starts_with('+')))
            items.back().text += word;
        else
            items.push_back({word, mode});
    }
    if (items.empty()) {
        print_line("Erforderlicher Parameter fehlt");
        return false;
    }
    if (items.size() > 2) {
        print_line("Zu viele Parameter");
        return false;
    }
    return true;
}

std::vector<std::string> split_plus(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t plus = text.find('+');
        if (plus != 0) parts.emplace_back(text.substr(0, plus));
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    return parts;
}

int copied(int count, bool is_refused) {
    print_line(right_aligned(std::to_string(count), 9) + " Datei(en) kopiert");
    return is_refused || count == 0 ? 1 : 0;
}

} // namespace

bool Interpreter::read_through(const std::string& host, const std::string& dos) {
    const pc::HostOpened opened = pc::open_host_file(host, pc::HostOpen::read);
    const pc::HostFd in(opened.fd);
    pc::DosError error = opened.error;
    uint8_t chunk[65536];
    for (size_t got = 1; in.get() >= 0 && got > 0 && error == pc::DosError::none;) {
        if (is_stopped()) return false;
        const pc::HostRead r = pc::read_host(in.get(), chunk, sizeof chunk);
        error = r.error;
        got = r.got;
    }
    if (error == pc::DosError::none) return true;
    say_path_error(error, dos);
    return false;
}

// "COPY CON NAME": the lines typed, each ended by CR LF, up to the line with
// the end mark (Ctrl+Z or F6, then Enter).
int Interpreter::copy_from_keyboard(const std::string& to) {
    if (to.empty()) {
        print_line("Erforderlicher Parameter fehlt");
        return 1;
    }
    Listing target;
    if (!find_listing(to, true, target) || refuses_change(target)) return copied(0, true);
    pc::DosPath path;
    pc::HostPath host;
    if (!pc::is_makeable_name(target.pattern) || pc::resolve(to).is_directory ||
        path_in(target, target.pattern, path) != pc::DosError::none) {
        print_line("Ungueltiger Dateiname");
        return copied(0, true);
    }
    if (host = pc::resolve(path); host.error != pc::DosError::none) {
        say_path_error(host.error, to);
        return copied(0, true);
    }
    std::string text, line;
    for (;;) {
        const Typed typed = read_typed_line(line, true);
        if (typed == Typed::switched_off) return 1;
        if (typed == Typed::broken) return 1; // nothing written, as DOS leaves it
        const size_t mark = line.find(kEndMark);
        text += line.substr(0, mark);
        if (mark != std::string::npos) break;
        text += "\r\n";
    }
    const pc::DosError e = pc::replace_host_file(
        host.host, [&](int out, mode_t&) { return pc::write_host(out, text.data(), text.size()); });
    if (e != pc::DosError::none) {
        say_path_error(e, to);
        return copied(0, true);
    }
    return copied(1, false);
}

int Interpreter::copy(const std::vector<std::string>& args) {
    std::vector<Item> items;
    if (!read_items(args, items)) return 1;
    const std::vector<std::string> pieces = split_plus(items[0].text);
    if (pieces.empty()) {
        print_line("Erforderlicher Parameter fehlt");
        return 1;
    }
    if (pieces.size() == 1 && pc::upper_text(pieces[0]) == "CON")
        return copy_from_keyboard(items.size() > 1 ? items[1].text : "");
    bool is_refused = false;
    std::vector<Source> sources;
    for (const std::string& piece : pieces) is_refused |= !add_sources(piece, sources);
    if (sources.empty()) return copied(0, true);

    // Without a destination: the current directory, or for "A+B" the file A.
    const bool is_joined_list = pieces.size() > 1;
    const std::string to = items.size() > 1 ? items[1].text : is_joined_list ? pieces[0] : ".";
    // The devices: CON shows the files, NUL reads them and keeps nothing, and
    // this PC has no printer or serial port.
    if (const std::string device = device_named(to); device == "CON" || device == "NUL") {
        int count = 0;
        for (const Source& s : sources) {
            // A redirection that lost a write (a full disk) takes nothing more.
            if (is_stopped() || text_output_error() != 0) return 1;
            if (s.is_listed || is_joined_list) print_line(s.dos);
            if (device == "CON" ? type({s.dos}) != 0 : !read_through(s.host, s.dos)) {
                is_refused = true;
                continue;
            }
            ++count;
        }
        if (is_break_) return 1;
        return copied(is_joined_list ? std::min(count, 1) : count, is_refused);
    } else if (!device.empty()) {
        print_line("Geraet nicht bereit - " + device);
        return copied(0, true);
    }
    Listing target;
    if (!find_listing(to, true, target) || refuses_change(target)) return copied(0, true);
    const bool is_into_directory = target.pattern == "*" && pc::resolve(to).is_directory;
    if (!is_into_directory && (to.ends_with('\\') || to.ends_with('/'))) {
        print_line("Pfad nicht gefunden");
        return copied(0, true);
    }
    bool is_listed = false;
    for (const Source& s : sources) is_listed |= s.is_listed;
    const bool is_joined =
        !is_into_directory && !has_wildcard(target.pattern) && (is_joined_list || is_listed);
    // A file copied to one is taken whole unless /A says text. Files joined into one are text
    // unless /B says otherwise, as on DOS: each source ends at its first Ctrl+Z, and the result
    // ends with one.
    const Mode source_mode = items[0].mode == Mode::unset && is_joined ? Mode::text : items[0].mode;
    const Mode destination_mode = items.size() > 1 && items[1].mode != Mode::unset ? items[1].mode
                                  : is_joined                                      ? source_mode
                                                                                   : Mode::unset;
    const bool is_text_source = source_mode == Mode::text;
    const bool has_end_mark = destination_mode == Mode::text;

    if (is_joined) {
        pc::DosPath path;
        pc::HostPath host;
        if (!pc::is_makeable_name(target.pattern)) {
            print_line("Ungueltiger Dateiname");
            return copied(0, true);
        }
        if (const pc::DosError e = path_in(target, target.pattern, path); e != pc::DosError::none) {
            say_path_error(e, to);
            return copied(0, true);
        }
        if (host = pc::resolve(path); host.error != pc::DosError::none) {
            say_path_error(host.error, to);
            return copied(0, true);
        }
        // The destination is joined only where it is named, never through a wildcard.
        std::vector<std::string> hosts;
        for (const Source& s : sources) {
            if (s.is_listed && host.exists && same_file(s.host, host.host)) continue;
            if (s.is_listed || is_joined_list) print_line(s.dos);
            hosts.push_back(s.host);
        }
        if (hosts.empty()) return copied(0, true);
        if (const pc::DosError e = write_joined(hosts, is_text_source, has_end_mark, host.host);
            e != pc::DosError::none) {
            say_path_error(e, to);
            return copied(0, true);
        }
        return copied(1, is_refused);
    }

    int count = 0;
    for (const Source& s : sources) {
        if (is_stopped()) return 1;
        // The source's name as the host spells it, whatever case was typed.
        const std::string source_name = pc::dos_name_of(s.host.substr(s.host.rfind('/') + 1));
        const std::string name = is_into_directory ? source_name
                                 : has_wildcard(target.pattern)
                                     ? apply_name_pattern(target.pattern, source_name)
                                     : target.pattern;
        if (pc::is_device_name(name)) {
            print_line("Geraet nicht bereit - " + name);
            is_refused = true;
            continue;
        }
        if (!pc::is_makeable_name(name)) {
            print_line("Ungueltiger Dateiname");
            is_refused = true;
            continue;
        }
        pc::DosPath path;
        pc::HostPath host;
        if (const pc::DosError e = path_in(target, name, path); e != pc::DosError::none) {
            say_path_error(e, name);
            is_refused = true;
            continue;
        }
        if (host = pc::resolve(path); host.error != pc::DosError::none) {
            say_path_error(host.error, name);
            is_refused = true;
            continue;
        }
        if (host.exists && same_file(s.host, host.host)) {
            print_line("Datei kann nicht auf sich selbst kopiert werden");
            return copied(count, true);
        }
        if (s.is_listed) print_line(s.dos);
        const pc::DosError e = is_text_source || has_end_mark || s.host == "/dev/null"
                                   ? write_joined({s.host}, is_text_source, has_end_mark, host.host)
                                   : pc::copy_host_file(s.host, host.host);
        if (e != pc::DosError::none) {
            say_path_error(e, name);
            // The files after it would find no room either.
            if (e == pc::DosError::disk_full) return copied(count, true);
            is_refused = true;
            continue;
        }
        ++count;
    }
    return copied(count, is_refused);
}

} // namespace command
