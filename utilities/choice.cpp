// CHOICE: waits for one of the keys offered; the exit status is its place in
// the list (1 for the first), 0 at Ctrl+C, 255 for a malformed line, as DOS's.
// The key comes from the standard input, so "CHOICE < ANTWORT.TXT" works.
#include "utilities/text_io.hpp"

#include "services/console.hpp"
#include "services/services.hpp"

#include <cctype>

using namespace utilities;

namespace {

constexpr int kMalformed = 255;
constexpr double kDay = 86400;

[[noreturn]] void refuse_line(const std::string& message) {
    refuse("CHOICE: " + message, kMalformed);
}

// The value after "/C" or "/T", with or without its colon.
std::string value_of(const std::string& word) {
    return word.size() > 2 && word[2] == ':' ? word.substr(3) : word.substr(2);
}

} // namespace

int main(int argc, char** argv) {
    set_break_status(0);
    const std::vector<std::string> args = arguments(argc, argv);
    std::string keys = "JN", prompt;
    bool is_list_shown = true, is_case_kept = false, has_timeout = false;
    char default_key = 0;
    int seconds = 0;
    size_t i = 0;
    for (; i < args.size() && is_switch(args[i]); ++i) {
        const std::string& a = args[i];
        const char letter = char(std::toupper(uint8_t(a.size() > 1 ? a[1] : 0)));
        if (a == "/?")
            show_usage({"Wartet auf eine der angebotenen Tasten.", "",
                        "CHOICE [/C[:]Tasten] [/N] [/S] [/T[:]t,nn] [Text]",
                        "  /C  die Tasten (ohne /C: JN)", "  /N  zeigt die Tasten und das ? nicht",
                        "  /S  Gross- und Kleinbuchstaben sind verschieden",
                        "  /T  nimmt nach nn Sekunden (0-99) die Taste t",
                        "  Errorlevel: die Stelle der Taste in der Liste, 0 bei Strg+C"});
        if (letter == 'C' && a.size() > 2) {
            keys = value_of(a);
            if (keys.empty()) refuse_line("Ungueltige Angabe fuer /C. Erwartet: /C[:]Tasten");
        } else if (letter == 'N' && a.size() == 2) {
            is_list_shown = false;
        } else if (letter == 'S' && a.size() == 2) {
            is_case_kept = true;
        } else if (letter == 'T' && a.size() > 2) {
            const std::string v = value_of(a);
            const size_t comma = v.find(',');
            const std::string number = comma == 1 ? v.substr(2) : "";
            if (comma != 1 || number.empty() || number.size() > 2 ||
                !std::isdigit(uint8_t(number[0])) ||
                (number.size() == 2 && !std::isdigit(uint8_t(number[1]))))
                refuse_line("Ungueltige Angabe fuer /T. Erwartet: /T[:]t,nn");
            default_key = v[0];
            seconds = std::stoi(number);
            has_timeout = true;
        } else {
            refuse_line("Ungueltiger Schalter - " + upper(a));
        }
    }
    prompt = joined(args, i);
    if (prompt.size() >= 2 && prompt.front() == '"' && prompt.back() == '"')
        prompt = prompt.substr(1, prompt.size() - 2);
    if (!is_case_kept) keys = upper(keys);
    const auto place = [&](char c) {
        const char k = is_case_kept ? c : upper(std::string(1, c))[0];
        return keys.find(k);
    };
    if (has_timeout && place(default_key) == std::string::npos)
        refuse_line("Die Vorgabe fuer /T steht nicht unter den Tasten");
    std::string shown = prompt;
    if (is_list_shown) {
        std::string list;
        for (const char k : keys) list += std::string(list.empty() ? "" : ",") + k;
        shown += (shown.empty() ? "[" : " [") + list + "]?";
    }
    print_text(shown);
    const double start = clock_seconds();
    for (;;) {
        std::string key;
        if (has_timeout) {
            double waited = clock_seconds() - start;
            if (waited < 0) waited += kDay;
            if (waited >= seconds)
                key = std::string(1, default_key);
            else
                key = read_key();
            if (key.empty()) {
                if (!services::is_powered()) finish(0);
                continue;
            }
            if (services::is_break_key(key)) stop_at_break();
        } else {
            key = input_key();
            if (key.empty()) finish(0);
        }
        if (key[0] == '\0') continue;
        const size_t at = place(key[0]);
        if (at == std::string::npos) continue; // not offered: waits on
        print_line(std::string(1, keys[at]));
        finish(int(at) + 1);
    }
}
