// FIND: the lines of files or of the standard input that hold a text.
// Exit status as DOS's: 0 a line found, 1 none, 2 an error.
#include "utilities/entries.hpp"
#include "utilities/text_io.hpp"

#include "pc/dos_path.hpp"

#include "services/services.hpp"

using namespace utilities;

namespace {

constexpr int kFound = 0, kNotFound = 1, kError = 2;

struct Options {
    bool is_inverted = false, is_counted = false, is_numbered = false, is_case_ignored = false;
    std::string text;
};

[[noreturn]] void refuse_line(const std::string& message) {
    refuse("FIND: " + message, kError);
}

// The interpreter splits at blanks; the line is joined again so that a quoted
// text may hold blanks ("" inside it is one ").
void read_line(const std::string& line, Options& options, std::vector<std::string>& files) {
    bool has_text = false;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] == '"' && !has_text) {
            std::string text;
            bool is_closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] != '"') {
                    text += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    text += '"';
                    ++i;
                } else {
                    is_closed = true;
                    ++i;
                    break;
                }
            }
            if (!is_closed) refuse_line("Parameterformat falsch");
            options.text = text;
            has_text = true;
            continue;
        }
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(i, end - i);
        i = end;
        if (!is_switch(word)) {
            if (!has_text) refuse_line("Parameterformat falsch");
            files.push_back(word);
            continue;
        }
        for (const std::string& s : split_switches({word})) {
            const std::string u = upper(s);
            if (u == "/V")
                options.is_inverted = true;
            else if (u == "/C")
                options.is_counted = true;
            else if (u == "/N")
                options.is_numbered = true;
            else if (u == "/I")
                options.is_case_ignored = true;
            else
                refuse_line("Ungueltiger Schalter - " + u);
        }
    }
    if (!has_text) refuse_line("Parameterformat falsch");
}

// Whether any line was shown (or, with /C, counted).
bool search(LineReader& text, const Options& options, const std::string& header) {
    const std::string wanted = options.is_case_ignored ? upper(options.text) : options.text;
    long count = 0, number = 0;
    if (!header.empty() && !options.is_counted) {
        print_line("");
        print_line("---------- " + header);
    }
    for (std::string line; text.next(line);) {
        ++number;
        const std::string& seen = options.is_case_ignored ? upper(line) : line;
        if ((seen.find(wanted) != std::string::npos) == options.is_inverted) continue;
        ++count;
        if (options.is_counted) continue;
        print_line(options.is_numbered ? "[" + std::to_string(number) + "]" + line : line);
    }
    if (options.is_counted) {
        if (header.empty()) {
            print_line(std::to_string(count));
        } else {
            print_line("");
            print_line("---------- " + header + ": " + std::to_string(count));
        }
    }
    return count > 0;
}

} // namespace

int main(int argc, char** argv) {
    set_break_status(kError);
    const std::vector<std::string> args = arguments(argc, argv);
    if (args.size() == 1 && args[0] == "/?")
        show_usage({"Sucht einen Text in Dateien.", "",
                    "FIND [/V] [/C] [/N] [/I] \"Text\" [[Laufwerk:][Pfad]Dateiname ...]",
                    "  /V  zeigt die Zeilen, die den Text nicht enthalten",
                    "  /C  zeigt nur die Zahl der Zeilen mit dem Text",
                    "  /N  zeigt die Zeilennummer vor jeder Zeile",
                    "  /I  Gross- und Kleinschreibung zaehlen gleich",
                    "  Ohne Dateinamen liest FIND die Standardeingabe.",
                    "  Errorlevel: 0 gefunden, 1 nicht gefunden, 2 Fehler"});
    Options options;
    std::vector<std::string> files;
    read_line(joined(args), options, files);
    bool is_found = false, has_failed = false;
    if (files.empty()) {
        LineReader text;
        text.open_standard_input();
        is_found = search(text, options, "");
    }
    for (const std::string& f : files) {
        // A pattern stands for the files it matches, in name order.
        std::vector<std::string> names{f};
        if (Located where; has_wildcard(f) && locate(f, false, where).empty()) {
            names.clear();
            for (const Entry& e : entries_of(where.host_dir))
                if (!e.is_directory && pc::matches_wildcard(where.pattern, e.name))
                    names.push_back(where.prefix + e.name);
            if (names.empty()) names.push_back(f);
        }
        for (const std::string& name : names) {
            LineReader text;
            if (!text.open_file(name)) {
                has_failed = true;
                continue;
            }
            is_found |= search(text, options, upper(name));
        }
    }
    finish(has_failed ? kError : is_found ? kFound : kNotFound);
}
