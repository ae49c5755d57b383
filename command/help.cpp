// HELP: the internal commands in one line each; "HELP COPY" or "COPY /?" the
// way to write one.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/dos_names.hpp"
#include "services/services.hpp"

#include <initializer_list>

namespace command {

namespace {

struct Command {
    std::string_view name;
    std::string_view other_name; // "" when there is none
    std::string_view summary;
    std::initializer_list<std::string_view> usage;
};

const Command kCommands[] = {
    {"BREAK",
     "",
     "Zeigt oder setzt die erweiterte Pruefung auf Strg+C.",
     {"BREAK [ON | OFF]", "  Strg+C und Strg+Untbr halten den Befehl hier immer an."}},
    {"CALL",
     "",
     "Ruft eine Stapeldatei auf und kehrt danach zurueck.",
     {"CALL [Laufwerk:][Pfad]Stapeldatei [Parameter]"}},
    {"CD",
     "CHDIR",
     "Zeigt oder wechselt das aktuelle Verzeichnis.",
     {"CD [Laufwerk:][Pfad]", "CD ..   wechselt in das uebergeordnete Verzeichnis"}},
    {"CLS", "", "Loescht den Bildschirm.", {"CLS"}},
    {"COPY",
     "",
     "Kopiert Dateien oder fuegt sie zu einer zusammen.",
     {"COPY [/A | /B] Quelle [+ Quelle ...] [Ziel]",
      "  Quelle  Dateien, auch mit * und ?; ein Verzeichnis steht fuer alle seine",
      "  Ziel    Verzeichnis, Dateiname oder Muster wie *.BAK; ohne Ziel das",
      "          aktuelle Verzeichnis, bei A+B die Datei A",
      "  /A      Text: Quelle bis Strg+Z lesen, Ziel mit Strg+Z beenden",
      "  /B      Binaerdatei: ganz kopieren",
      "COPY CON Datei   schreibt die getippten Zeilen bis Strg+Z oder F6, dann Eingabe"}},
    {"DATE",
     "",
     "Zeigt das Datum.",
     {"DATE", "  Eingabe laesst es, wie es ist: der PC hat das Datum des Rechners."}},
    {"DEL", "ERASE", "Loescht Dateien.", {"DEL [Laufwerk:][Pfad]Dateiname   (auch mit * und ?)"}},
    {"DIR",
     "",
     "Zeigt die Dateien und Verzeichnisse eines Verzeichnisses.",
     {"DIR [Laufwerk:][Pfad][Dateiname] [/W] [/P]", "  /W  nur die Namen, fuenf in einer Zeile",
      "  /P  haelt nach jeder Bildschirmseite an"}},
    {"ECHO",
     "",
     "Zeigt eine Meldung oder schaltet die Befehlsanzeige ein oder aus.",
     {"ECHO [ON | OFF]", "ECHO [Meldung]", "ECHO.   zeigt eine leere Zeile"}},
    {"EXIT", "", "Beendet den Befehlsinterpreter.", {"EXIT"}},
    {"FOR",
     "",
     "Fuehrt einen Befehl fuer jedes Element einer Menge aus.",
     {"FOR %Variable IN (Menge) DO Befehl [Parameter]",
      "  Menge     Namen oder Dateien mit * und ?, durch Leerzeichen getrennt",
      "  In Stapeldateien %%Variable statt %Variable."}},
    {"GOTO",
     "",
     "Springt in einer Stapeldatei zu einer Marke.",
     {"GOTO Marke", "  Die Marke steht in einer eigenen Zeile: :Marke"}},
    {"HELP", "", "Zeigt diese Liste oder die Hilfe zu einem Befehl.", {"HELP [Befehl]"}},
    {"IF",
     "",
     "Fuehrt einen Befehl nur unter einer Bedingung aus.",
     {"IF [NOT] ERRORLEVEL Nummer Befehl", "IF [NOT] Text1==Text2 Befehl",
      "IF [NOT] EXIST Dateiname Befehl",
      "  ERRORLEVEL Nummer  gilt, wenn das letzte Programm mindestens Nummer",
      "                     zurueckgab"}},
    {"LH",
     "LOADHIGH",
     "Startet ein Programm.",
     {"LH [/L:...] [Laufwerk:][Pfad]Programm [Parameter]"}},
    {"MD", "MKDIR", "Erstellt ein Verzeichnis.", {"MD [Laufwerk:]Pfad"}},
    {"PATH",
     "",
     "Zeigt oder setzt den Suchpfad fuer Programme.",
     {"PATH [[Laufwerk:]Pfad[;...]]", "PATH ;   loescht den Suchpfad"}},
    {"PAUSE", "", "Wartet auf einen Tastendruck.", {"PAUSE"}},
    {"PROMPT",
     "",
     "Legt die Eingabeaufforderung fest.",
     {"PROMPT [Text]", "  $P Pfad  $N Laufwerk  $G >  $L <  $B |  $Q =  $$ $",
      "  $T Uhrzeit  $D Datum  $V Version  $_ neue Zeile", "PROMPT   allein: wieder $P$G"}},
    {"RD", "RMDIR", "Entfernt ein leeres Verzeichnis.", {"RD [Laufwerk:]Pfad"}},
    {"REM", "", "Leitet eine Bemerkung in einer Stapeldatei ein.", {"REM [Bemerkung]"}},
    {"REN",
     "RENAME",
     "Benennt Dateien um.",
     {"REN [Laufwerk:][Pfad]Dateiname1 Dateiname2", "  Mit * und ?: REN *.TXT *.BAK"}},
    {"SET",
     "",
     "Zeigt, setzt oder entfernt Umgebungsvariablen.",
     {"SET [Variable=[Wert]]", "  In Stapeldateien steht %Variable% fuer ihren Wert."}},
    {"SHIFT",
     "",
     "Verschiebt die Parameter einer Stapeldatei um eine Stelle.",
     {"SHIFT   %1 wird zu %0, %2 zu %1 ..."}},
    {"TIME", "", "Zeigt die Uhrzeit des PCs.", {"TIME", "  Eingabe laesst sie, wie sie ist."}},
    {"TYPE", "", "Zeigt den Inhalt einer Textdatei.", {"TYPE [Laufwerk:][Pfad]Dateiname"}},
    {"VER", "", "Zeigt die Versionsnummer.", {"VER"}},
    {"VERIFY", "", "Zeigt oder setzt die Pruefung geschriebener Dateien.", {"VERIFY [ON | OFF]"}},
    {"VOL", "", "Zeigt die Bezeichnung eines Laufwerks.", {"VOL [Laufwerk:]"}},
};

constexpr size_t kNameColumn = 14;
constexpr int kPageLines = kTextRows - 1;

std::string names_of(const Command& c) {
    return c.other_name.empty() ? std::string(c.name)
                                : std::string(c.name) + ", " + std::string(c.other_name);
}

} // namespace

bool help_lines(std::string_view name, std::vector<std::string>& lines) {
    lines.clear();
    if (name.empty()) {
        for (const Command& c : kCommands)
            lines.push_back(padded(names_of(c), kNameColumn) + std::string(c.summary));
        lines.push_back(padded("Laufwerk:", kNameColumn) + "Wechselt das Laufwerk.");
        lines.push_back("");
        lines.push_back("Umleiten: Befehl > Datei, >> Datei haengt an, < Datei liest;");
        lines.push_back("Befehl1 | Befehl2 gibt die Ausgabe des ersten dem zweiten.");
        lines.push_back("In \"...\" sind <, > und | Text.");
        lines.push_back("Mehr zu einem Befehl: HELP Befehl oder Befehl /?");
        return true;
    }
    for (const Command& c : kCommands) {
        if (name != c.name && name != c.other_name) continue;
        lines.push_back(std::string(c.summary));
        lines.push_back("");
        for (const std::string_view u : c.usage) lines.emplace_back(u);
        return true;
    }
    return false;
}

int Interpreter::help(const std::vector<std::string>& args) {
    std::vector<std::string> lines;
    if (args.size() > 1) {
        print_line("Zu viele Parameter");
        return 1;
    }
    if (!help_lines(args.empty() ? "" : pc::upper_text(args[0]), lines)) {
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
