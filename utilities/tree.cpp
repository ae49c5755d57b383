// TREE: the directories below one, drawn as a tree; /F with their files, /A
// in plain ASCII instead of code page 437's lines.
#include "utilities/entries.hpp"
#include "utilities/text_io.hpp"

#include "pc/drives.hpp"
#include "services/services.hpp"

using namespace utilities;

namespace {

struct Lines {
    std::string branch, last, through; // "├───", "└───", "│   "
};

void show(const std::string& host_dir, const std::string& indent, bool is_with_files,
          const Lines& lines, int& directories, WalkPath& walk) {
    if (!walk.enter(host_dir)) return;
    std::vector<Entry> subdirectories, files;
    for (Entry& e : entries_of(host_dir)) (e.is_directory ? subdirectories : files).push_back(e);
    if (is_with_files && !files.empty()) {
        const std::string before = indent + (subdirectories.empty() ? "    " : lines.through);
        for (const Entry& f : files) print_line(before + f.name);
        // A line between the files and what follows, as DOS leaves one.
        std::string gap = before;
        while (!gap.empty() && gap.back() == ' ') gap.pop_back();
        print_line(gap);
    }
    for (size_t i = 0; i < subdirectories.size(); ++i) {
        const bool is_last = i + 1 == subdirectories.size();
        print_line(indent + (is_last ? lines.last : lines.branch) + subdirectories[i].name);
        ++directories;
        show(subdirectories[i].host, indent + (is_last ? "    " : lines.through), is_with_files,
             lines, directories, walk);
    }
    walk.leave();
}

} // namespace

int main(int argc, char** argv) {
    bool is_with_files = false, is_ascii = false;
    std::string path;
    for (const std::string& a : split_switches(arguments(argc, argv))) {
        const std::string s = upper(a);
        if (s == "/?")
            show_usage({"Zeigt die Verzeichnisse eines Laufwerks oder Pfads als Baum.", "",
                        "TREE [Laufwerk:][Pfad] [/F] [/A]", "  /F  zeigt auch die Dateien",
                        "  /A  zeichnet den Baum mit ASCII-Zeichen"});
        if (s == "/F") {
            is_with_files = true;
        } else if (s == "/A") {
            is_ascii = true;
        } else if (is_switch(s)) {
            refuse("Ungueltiger Schalter - " + s);
        } else {
            take_name(a, path);
        }
    }
    const pc::DosPath dos = pc::parse_dos_path(path.empty() ? "." : path);
    const pc::HostPath host = pc::resolve(dos);
    if (dos.error != pc::DosError::none || host.error != pc::DosError::none || !host.exists ||
        !host.is_directory)
        refuse("Ungueltiger Pfad - " + upper(path));
    const Lines lines = is_ascii ? Lines{"+---", "\\---", "|   "}
                                 : Lines{"\xC3\xC4\xC4\xC4", "\xC0\xC4\xC4\xC4", "\xB3   "};
    print_line("Auflistung der Verzeichnispfade");
    print_line(" Datentraeger in Laufwerk " + std::string(1, dos.drive) +
               ": hat keine Bezeichnung");
    // The current directory is "C:." as on DOS, any other by its path.
    print_line(path.empty() ? std::string(1, dos.drive) + ":." : upper(pc::dos_text(dos)));
    int directories = 0;
    WalkPath walk;
    show(host.host, "", is_with_files, lines, directories, walk);
    if (directories == 0) {
        print_line("");
        print_line("Keine Unterverzeichnisse vorhanden");
    }
    finish(0);
}
