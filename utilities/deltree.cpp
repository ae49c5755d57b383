// DELTREE: directories with everything in them, and files, after a question
// for each unless /Y. A link is removed, never followed.
#include "utilities/entries.hpp"
#include "utilities/text_io.hpp"

#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/services.hpp"

#include <sys/stat.h>

using namespace utilities;

namespace {

bool is_real_directory(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether host is the current directory or holds it.
bool holds_current(const std::string& host) {
    const pc::HostPath here = pc::resolve(".");
    struct stat target;
    if (stat(host.c_str(), &target) != 0) return false;
    for (std::string dir = here.host; !dir.empty();) {
        struct stat st;
        if (stat(dir.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
        const size_t cut = dir.find_last_of('/');
        if (cut == 0 || cut == std::string::npos) break;
        dir.resize(cut);
    }
    return false;
}

pc::DosError remove_tree(const std::string& host) {
    if (!is_real_directory(host)) return pc::remove_host_file(host);
    for (const Entry& e : entries_of(host))
        if (const pc::DosError error = remove_tree(e.host); error != pc::DosError::none)
            return error;
    return pc::remove_host_directory(host);
}

} // namespace

int main(int argc, char** argv) {
    bool is_asked = true;
    std::vector<std::string> names;
    for (const std::string& a : split_switches(arguments(argc, argv))) {
        const std::string s = upper(a);
        if (s == "/?")
            show_usage({"Loescht Verzeichnisse mit allem, was darin ist, und Dateien.", "",
                        "DELTREE [/Y] [Laufwerk:]Pfad [[Laufwerk:]Pfad ...]",
                        "  /Y  fragt nicht vor jedem Loeschen", "  Auch mit * und ?."});
        if (s == "/Y") {
            is_asked = false;
        } else if (is_switch(s)) {
            refuse("Ungueltiger Schalter - " + s);
        } else {
            names.push_back(a);
        }
    }
    if (names.empty()) refuse("Erforderlicher Parameter fehlt");
    bool has_failed = false;
    for (const std::string& name : names) {
        Located where;
        if (const std::string r = locate(name, false, where); !r.empty()) {
            say(r + " - " + upper(name));
            has_failed = true;
            continue;
        }
        bool is_any = false;
        for (const Entry& e : entries_of(where.host_dir)) {
            if (!pc::matches_wildcard(where.pattern, e.name)) continue;
            is_any = true;
            const std::string dos = upper(where.prefix + e.name);
            const bool is_directory = is_real_directory(e.host);
            if (is_directory && holds_current(e.host)) {
                say("Das aktuelle Verzeichnis kann nicht geloescht werden - " + dos);
                has_failed = true;
                continue;
            }
            const std::string question =
                is_directory
                    ? "Verzeichnis \"" + dos + "\" und alle Unterverzeichnisse loeschen? [JN] "
                    : "Datei \"" + dos + "\" loeschen? [JN] ";
            if (is_asked && ask(question, "JN", 1) != 'J') continue;
            print_line(dos + " wird geloescht...");
            if (const pc::DosError error = remove_tree(e.host); error != pc::DosError::none) {
                say(path_refusal(error, dos) + " - " + dos);
                has_failed = true;
            }
        }
        if (!is_any) {
            say("Datei nicht gefunden - " + upper(name));
            has_failed = true;
        }
    }
    finish(has_failed ? 1 : 0);
}
