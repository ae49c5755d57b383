// MORE: a text a screenful at a time, "-- Fortsetzung --" and a key between
// them. Reads its file or the standard input; the key comes from the keyboard
// even when the text comes through a pipe.
#include "utilities/text_io.hpp"

#include "services/services.hpp"

using namespace utilities;

namespace {

constexpr int kTabWidth = 8;

std::string tabs_expanded(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c != '\t') {
            out += c;
            continue;
        }
        do out += ' ';
        while (out.size() % kTabWidth != 0);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = split_switches(arguments(argc, argv));
    std::string file;
    for (const std::string& a : args) {
        if (a == "/?")
            show_usage({"Zeigt einen Text bildschirmweise an.", "",
                        "MORE [Laufwerk:][Pfad]Dateiname", "MORE < [Laufwerk:][Pfad]Dateiname",
                        "Befehl | MORE", "  Nach jeder Seite: eine Taste zeigt die naechste."});
        if (is_switch(a)) refuse("Ungueltiger Schalter - " + upper(a));
        take_name(a, file);
    }
    LineReader text;
    if (!text.open(file)) finish(1);
    // Into a file or a pipe the text goes as it is.
    const bool is_paged = text_output().empty();
    const int page_rows = kTextRows - 1;
    int rows = 0;
    std::string line;
    while (text.next(line)) {
        if (!is_paged) {
            print_line(line);
            continue;
        }
        const std::string shown = tabs_expanded(line);
        const int needed =
            shown.empty() ? 1 : int((shown.size() + kTextColumns - 1) / kTextColumns);
        if (rows > 0 && rows + needed > page_rows) {
            print_text("-- Fortsetzung --");
            if (keyboard_key().empty()) finish(0);
            print_line("");
            rows = 0;
        }
        print_line(shown);
        rows += needed;
    }
    finish(0);
}
