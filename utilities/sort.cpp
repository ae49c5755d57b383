// SORT: the lines of its file or the standard input in order, without
// regard to case, from column n on with /+n, backwards with /R.
#include "utilities/text_io.hpp"

#include "services/services.hpp"

#include <algorithm>
#include <charconv>

using namespace utilities;

namespace {
constexpr size_t kMaxText = size_t(64) << 20;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args = split_switches(arguments(argc, argv));
    bool is_reversed = false;
    size_t column = 1;
    std::string file;
    for (const std::string& a : args) {
        const std::string s = upper(a);
        if (s == "/?")
            show_usage({"Sortiert Zeilen und gibt sie aus.", "",
                        "SORT [/R] [/+n] [[Laufwerk:][Pfad]Dateiname]",
                        "SORT [/R] [/+n] < [Laufwerk:][Pfad]Dateiname", "Befehl | SORT [/R] [/+n]",
                        "  /R   kehrt die Reihenfolge um",
                        "  /+n  sortiert nach den Zeichen ab Spalte n",
                        "  Gross- und Kleinschreibung zaehlen gleich."});
        if (s == "/R") {
            is_reversed = true;
        } else if (s.starts_with("/+")) {
            size_t n = 0;
            const char* end = s.data() + s.size();
            const auto [at, error] = std::from_chars(s.data() + 2, end, n);
            if (error != std::errc() || at != end || n < 1) refuse("Ungueltiger Schalter - " + s);
            column = n;
        } else if (is_switch(s)) {
            refuse("Ungueltiger Schalter - " + s);
        } else {
            take_name(a, file);
        }
    }
    LineReader text;
    if (!text.open(file)) finish(1);
    struct Line {
        std::string key, text;
    };
    std::vector<Line> lines;
    size_t held = 0;
    for (std::string line; text.next(line);) {
        // DOS's SORT took 64 KiB; this one takes far more, but not without end.
        held += 2 * line.size() + 2;
        if (held > kMaxText) refuse("SORT: Nicht genug Speicher");
        lines.push_back({upper(line.size() >= column ? line.substr(column - 1) : ""), line});
    }
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
        return is_reversed ? b.key < a.key : a.key < b.key;
    });
    for (const Line& l : lines) print_line(l.text);
    finish(0);
}
