// XCOPY: files and, with /S, the directories below them. Exit status as
// DOS's: 0 copied, 1 no file found, 2 ended at Ctrl+C, 4 a malformed line or
// a source or destination that cannot be, 5 a write that failed.
#include "utilities/entries.hpp"
#include "utilities/text_io.hpp"

#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/console.hpp"
#include "services/services.hpp"

#include <cstdlib>
#include <vector>

using namespace utilities;

namespace {

constexpr int kNoneFound = 1, kBroken = 2, kMalformed = 4, kWriteFailed = 5;

struct Options {
    bool is_recursive = false, is_empty_kept = false, is_asked = false, is_verified = false;
    bool is_waiting = false;
    bool is_overwrite_asked = true;
};

struct Copy {
    std::string source_host, source_dos; // as shown: the source as written and the path below it
    std::string relative; // below the destination: "SUB\A.TXT", "" for the file itself
};

int copied = 0;

// A failure ends the copy where it stands, with the count so far.
[[noreturn]] void stop(const std::string& message, int status) {
    say(message);
    print_line(std::to_string(copied) + " Datei(en) kopiert");
    finish(status);
}

void gather(const std::string& host_dir, const std::string& dos_dir, const std::string& relative,
            const std::string& pattern, const Options& options, std::vector<Copy>& copies,
            std::vector<std::string>& directories, WalkPath& walk) {
    if (!walk.enter(host_dir)) return;
    const std::vector<Entry> entries = entries_of(host_dir);
    for (const Entry& e : entries)
        if (!e.is_directory && pc::matches_wildcard(pattern, e.name))
            copies.push_back({e.host, dos_dir + e.name, relative + e.name});
    if (!options.is_recursive) {
        walk.leave();
        return;
    }
    for (const Entry& e : entries) {
        if (!e.is_directory) continue;
        const size_t before = copies.size();
        std::vector<std::string> below;
        gather(e.host, dos_dir + e.name + "\\", relative + e.name + "\\", pattern, options, copies,
               below, walk);
        if (copies.size() > before || options.is_empty_kept) {
            directories.push_back(relative + e.name);
            directories.insert(directories.end(), below.begin(), below.end());
        }
    }
    walk.leave();
}

bool same_files(const std::string& a, const std::string& b) {
    const pc::HostBytes x = pc::read_host_file(a), y = pc::read_host_file(b);
    return x.error == pc::DosError::none && y.error == pc::DosError::none && x.bytes == y.bytes;
}

} // namespace

int main(int argc, char** argv) {
    set_break_status(kBroken);
    Options options;
    if (const char* preset = std::getenv("COPYCMD")) {
        const std::string p = upper(preset);
        if (p.find("/-Y") != std::string::npos)
            options.is_overwrite_asked = true;
        else if (p.find("/Y") != std::string::npos)
            options.is_overwrite_asked = false;
    }
    std::vector<std::string> names;
    for (const std::string& a : split_switches(arguments(argc, argv))) {
        const std::string s = upper(a);
        if (s == "/?")
            show_usage({"Kopiert Dateien und Verzeichnisse.", "",
                        "XCOPY Quelle [Ziel] [/P] [/S [/E]] [/V] [/W] [/Y | /-Y]",
                        "  Quelle  Dateien, auch mit * und ?, oder ein Verzeichnis",
                        "  Ziel    Verzeichnis oder Dateiname; ohne Ziel das aktuelle Verzeichnis",
                        "  /P      fragt vor jeder Datei",
                        "  /S      kopiert auch die Verzeichnisse darunter, nicht die leeren",
                        "  /E      mit /S auch die leeren Verzeichnisse",
                        "  /V      vergleicht jede Kopie mit ihrer Quelle",
                        "  /W      wartet vor dem Kopieren auf eine Taste",
                        "  /Y      ersetzt Dateien ohne Frage, /-Y fragt (auch in COPYCMD)",
                        "  Errorlevel: 0 kopiert, 1 keine Datei, 2 Strg+C, 4 Fehler,",
                        "  5 Schreibfehler"});
        if (s == "/S")
            options.is_recursive = true;
        else if (s == "/E")
            options.is_empty_kept = true;
        else if (s == "/P")
            options.is_asked = true;
        else if (s == "/V")
            options.is_verified = true;
        else if (s == "/W")
            options.is_waiting = true;
        else if (s == "/Y")
            options.is_overwrite_asked = false;
        else if (s == "/-Y")
            options.is_overwrite_asked = true;
        else if (is_switch(s))
            refuse("Ungueltiger Schalter - " + s, kMalformed);
        else
            names.push_back(a);
    }
    if (options.is_empty_kept && !options.is_recursive) options.is_empty_kept = false;
    if (names.empty()) refuse("Erforderlicher Parameter fehlt", kMalformed);
    if (names.size() > 2) refuse("Zu viele Parameter - " + names[2], kMalformed);

    Located source;
    if (const std::string r = locate(names[0], true, source); !r.empty())
        refuse(r + " - " + upper(names[0]), kMalformed);
    const std::string destination = names.size() > 1 ? names[1] : ".";
    if (has_wildcard(destination))
        refuse("Parameterformat falsch - " + upper(destination), kMalformed);

    if (options.is_waiting) {
        print_line("Eine beliebige Taste druecken, um mit dem Kopieren zu beginnen . . .");
        if (keyboard_key().empty()) finish(kBroken);
    }
    std::vector<Copy> copies;
    std::vector<std::string> directories;
    WalkPath walk;
    gather(source.host_dir, source.prefix, "", source.pattern, options, copies, directories, walk);

    // A destination that is no directory yet: DOS asks what it is meant to be.
    const pc::HostPath target = pc::resolve(destination);
    if (target.error != pc::DosError::none && target.error != pc::DosError::file_not_found)
        refuse(path_refusal(target.error, destination), kMalformed);
    // Into the tree it copies, /S would copy its own copies: DOS refuses.
    if (options.is_recursive && source.is_directory &&
        (target.host + "/").starts_with(source.host_dir + "/"))
        refuse("Zyklisches Kopieren nicht moeglich", kMalformed);
    bool is_into_directory = target.exists && target.is_directory;
    const char last = destination.back();
    if (!target.exists && (last == '\\' || last == '/' || last == ':')) is_into_directory = true;
    if (!target.exists && !is_into_directory && !copies.empty()) {
        const std::string question =
            "Ist " + upper(destination) + " ein Dateiname oder ein Verzeichnisname auf dem Ziel";
        is_into_directory =
            ask(question + "\r\n(D = Datei, V = Verzeichnis)? ", "DV", kBroken) == 'V';
    }
    const std::string base =
        destination.back() == '\\' || destination.back() == '/' || destination.back() == ':'
            ? destination
            : destination + "\\";
    print_line("Quelldateien werden gelesen...");
    print_line("");
    const auto made = [&](const std::string& relative) {
        const std::string dos = relative.empty() ? destination : base + relative;
        const pc::HostPath there = pc::resolve(dos);
        if (there.exists && there.is_directory) return true;
        const pc::HostPath host = pc::resolve_for_writing(dos, pc::NewEntry::directory);
        pc::DosError error = host.error;
        if (error == pc::DosError::none) error = pc::make_host_directory(host.host);
        if (error == pc::DosError::none) return true;
        say("Verzeichnis kann nicht erstellt werden - " + upper(dos));
        return false;
    };
    // With /E the empty directories are made even when no file is found.
    if ((!copies.empty() || !directories.empty()) && is_into_directory && !made(""))
        finish(kMalformed);
    if (is_into_directory)
        for (const std::string& d : directories)
            if (!made(d)) finish(kWriteFailed);
    bool is_all_replaced = !options.is_overwrite_asked;
    for (const Copy& c : copies) {
        if (services::take_break()) stop_at_break();
        const std::string to = is_into_directory ? base + c.relative : destination;
        if (options.is_asked && ask(upper(c.source_dos) + " (J/N)? ", "JN", kBroken) != 'J')
            continue;
        const pc::HostPath host = pc::resolve_for_writing(to, pc::NewEntry::file);
        if (host.error != pc::DosError::none)
            stop(path_refusal(host.error, to) + " - " + upper(to),
                 host.error == pc::DosError::access_denied ? kWriteFailed : kMalformed);
        if (host.exists && is_same_entry(host.host, c.source_host))
            stop("Datei kann nicht auf sich selbst kopiert werden", kMalformed);
        if (host.exists && !is_all_replaced) {
            const char a = ask(upper(to) + " ueberschreiben (Ja/Nein/Alle)? ", "JNA", kBroken);
            if (a == 'N') continue;
            if (a == 'A') is_all_replaced = true;
        }
        print_line(upper(c.source_dos));
        const pc::DosError error = pc::copy_host_file(c.source_host, host.host);
        if (error != pc::DosError::none)
            stop(path_refusal(error, to) + " - " + upper(to), kWriteFailed);
        if (options.is_verified && !same_files(c.source_host, host.host))
            stop("Die Kopie stimmt nicht mit der Quelle ueberein - " + upper(to), kWriteFailed);
        ++copied;
    }
    if (copies.empty()) say("Datei nicht gefunden - " + upper(source.prefix + source.pattern));
    print_line(std::to_string(copied) + " Datei(en) kopiert");
    finish(copies.empty() ? kNoneFound : 0);
}
