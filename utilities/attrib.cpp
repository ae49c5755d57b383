// ATTRIB: shows or changes the attributes of files. The host holds one of
// them: read-only is the file's write permission. No file here is hidden or a
// system file, and every one counts as changed since its last backup (the
// archive bit), there being nothing that would clear it.
#include "utilities/entries.hpp"
#include "utilities/text_io.hpp"

#include "pc/drives.hpp"
#include "services/services.hpp"

#include <sys/stat.h>

using namespace utilities;

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

struct Change {
    int read_only = 0; // +1 set, -1 cleared, 0 as it is
};

bool is_read_only(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// The line DOS shows: the letters in their columns, then the path.
std::string shown(bool is_read_only, const std::string& dos) {
    std::string letters(11, ' ');
    letters[0] = 'A';
    if (is_read_only) letters[5] = 'R';
    return letters + dos;
}

// false once the refusal is said.
bool apply(const Entry& e, const std::string& dos, const Change& change, bool is_changing) {
    struct stat st;
    if (stat(e.host.c_str(), &st) != 0) {
        say("Datei nicht gefunden - " + dos);
        return false;
    }
    if (!is_changing) {
        print_line(shown(is_read_only(st), dos));
        return true;
    }
    mode_t mode = st.st_mode & 07777;
    if (change.read_only > 0) mode &= ~kWriteBits;
    if (change.read_only < 0) mode |= S_IWUSR;
    if (mode == (st.st_mode & 07777)) return true;
    // Nothing on a read-only drive changes, and a link is never followed: the
    // file it leads to may be one of the installation's programs.
    struct stat link;
    if (lstat(e.host.c_str(), &link) != 0 || S_ISLNK(link.st_mode) ||
        pc::is_on_read_only_drive(e.host) || chmod(e.host.c_str(), mode) != 0) {
        say("Zugriff verweigert - " + dos);
        return false;
    }
    return true;
}

void walk(const std::string& host_dir, const std::string& prefix, const std::string& pattern,
          bool is_recursive, const Change& change, bool is_changing, int& found, bool& has_failed,
          WalkPath& path) {
    if (!path.enter(host_dir)) return;
    const std::vector<Entry> entries = entries_of(host_dir);
    for (const Entry& e : entries) {
        if (e.is_directory || !pc::matches_wildcard(pattern, e.name)) continue;
        ++found;
        if (!apply(e, upper(prefix + e.name), change, is_changing)) has_failed = true;
    }
    if (is_recursive)
        for (const Entry& e : entries)
            if (e.is_directory)
                walk(e.host, prefix + e.name + "\\", pattern, true, change, is_changing, found,
                     has_failed, path);
    path.leave();
}

} // namespace

int main(int argc, char** argv) {
    Change change;
    bool is_changing = false, is_recursive = false;
    std::string name;
    for (const std::string& a : split_switches(arguments(argc, argv))) {
        const std::string s = upper(a);
        if (s == "/?")
            show_usage({"Zeigt oder aendert die Attribute von Dateien.", "",
                        "ATTRIB [+R | -R] [+A | -A] [+H | -H] [+S | -S]",
                        "       [[Laufwerk:][Pfad]Dateiname] [/S]",
                        "  R  schreibgeschuetzt: die Datei ist auf dem Rechner nicht beschreibbar",
                        "  A  geaendert seit der letzten Sicherung: hier jede Datei",
                        "  H  versteckt, S  Systemdatei: hier keine",
                        "  /S auch die Dateien in den Verzeichnissen darunter"});
        if (s == "/S") {
            is_recursive = true;
        } else if (s == "+R" || s == "-R") {
            change.read_only = s[0] == '+' ? 1 : -1;
            is_changing = true;
        } else if (s == "+A" || s == "-H" || s == "-S") {
            is_changing = true; // what every file here already is
        } else if (s == "-A" || s == "+H" || s == "+S") {
            refuse("Dieses Attribut kann auf diesem PC nicht gehalten werden - " + s);
        } else if (is_switch(s) || s.starts_with('+') || s.starts_with('-')) {
            refuse("Ungueltiger Schalter - " + s);
        } else {
            take_name(a, name);
        }
    }
    Located where;
    if (const std::string r = locate(name.empty() ? "*.*" : name, false, where); !r.empty())
        refuse(r + " - " + upper(name));
    // Paths are shown whole, as DOS shows them.
    const pc::DosPath dir = pc::parse_dos_path(where.prefix.empty() ? "." : where.prefix);
    std::string prefix = pc::dos_text(dir);
    if (prefix.back() != '\\') prefix += '\\';
    int found = 0;
    bool has_failed = false;
    WalkPath path;
    walk(where.host_dir, prefix, where.pattern, is_recursive, change, is_changing, found,
         has_failed, path);
    if (found == 0) refuse("Datei nicht gefunden - " + upper(name.empty() ? "*.*" : name));
    finish(has_failed ? 1 : 0);
}
