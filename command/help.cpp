// HELP: the internal commands in one line each; "HELP COPY" or "COPY /?" the
// way to write one.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/dos_names.hpp"
#include "services/services.hpp"

#include <utility>

namespace command {

namespace {

constexpr size_t kNameColumn = 14;
constexpr int kPageLines = kTextRows - 1;

std::string names_of(const InternalCommand& c) {
    return c.other_name.empty() ? std::string(c.name)
                                : std::string(c.name) + ", " + std::string(c.other_name);
}

// The programs on the system drive that DOS users know as its external
// commands; each shows its own help at "/?".
constexpr std::pair<std::string_view, std::string_view> kExternalCommands[] = {
    {"ATTRIB", "Zeigt oder aendert die Attribute von Dateien."},
    {"CHOICE", "Wartet auf eine der angebotenen Tasten (Errorlevel)."},
    {"DELTREE", "Loescht Verzeichnisse mit allem, was darin ist."},
    {"FIND", "Sucht einen Text in Dateien oder der Eingabe."},
    {"MEM", "Zeigt den Speicher der Programme dieses PCs."},
    {"MORE", "Zeigt einen Text bildschirmweise an."},
    {"SORT", "Sortiert Zeilen."},
    {"TREE", "Zeigt die Verzeichnisse als Baum."},
    {"XCOPY", "Kopiert Dateien und Verzeichnisse."},
};

} // namespace

bool help_lines(std::string_view name, std::vector<std::string>& lines) {
    lines.clear();
    if (name.empty()) {
        for (const InternalCommand& c : Interpreter::internal_commands())
            lines.push_back(padded(names_of(c), kNameColumn) + std::string(c.summary));
        lines.push_back(padded("Laufwerk:", kNameColumn) + "Wechselt das Laufwerk.");
        lines.push_back("");
        lines.push_back("Programme auf Z: (Hilfe: Befehl /?):");
        for (const auto& [external, summary] : kExternalCommands)
            lines.push_back(padded(std::string(external), kNameColumn) + std::string(summary));
        lines.push_back("");
        lines.push_back("Umleiten: Befehl > Datei, >> Datei haengt an, < Datei liest;");
        lines.push_back("Befehl1 | Befehl2 gibt die Ausgabe des ersten dem zweiten.");
        lines.push_back("In \"...\" sind <, > und | Text.");
        lines.push_back("Mehr zu einem Befehl: HELP Befehl oder Befehl /?");
        return true;
    }
    const InternalCommand* c = find_internal_command(name);
    if (!c) return false;
    lines.push_back(std::string(c->summary));
    lines.push_back("");
    for (const std::string_view u : c->usage) lines.emplace_back(u);
    return true;
}

int Interpreter::help(const std::vector<std::string>& args) {
    std::vector<std::string> lines;
    if (args.size() > 1) {
        print_line("Zu viele Parameter");
        return 1;
    }
    const std::string name = args.empty() ? "" : pc::upper_text(args[0]);
    // A program of the system drive shows its own help.
    for (const auto& external : kExternalCommands)
        if (name == external.first) return run_line(name + " /?");
    if (!help_lines(name, lines)) {
        print_line("Keine Hilfe zu diesem Befehl: " + args[0]);
        return 1;
    }
    // On the screen a list longer than it waits for a key after each screenful.
    const bool is_paged = text_output().empty();
    int printed = 0;
    for (const std::string& l : lines) {
        print_line(l);
        if (is_paged && ++printed % kPageLines == 0 && printed < int(lines.size())) {
            pause();
            if (is_stopped()) return 1;
        }
    }
    return 0;
}

} // namespace command
