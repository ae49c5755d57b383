// PROMPT and the prompt it makes: $P the current directory, $N its drive,
// $G > $L < $B | $Q = $$ $, $T the time, $D the date, $V the version, $_ a
// new line, $H a backspace; other characters stand for themselves, an unknown $ code for
// nothing, as on DOS.
#include "command/interpreter.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "services/services.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace command {

namespace {
constexpr std::string_view kDefaultPrompt = "$P$G";
} // namespace

// The PC's clock, hundredths after a comma as German DOS writes them.
std::string time_text() {
    const int hundredths = int(std::lround(clock_seconds() * 100));
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d:%02d,%02d", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

// The PC has no calendar of its own: the host's date.
std::string date_text() {
    static constexpr const char* kDays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%s %02d.%02d.%04d", kDays[local.tm_wday], local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900);
    return text;
}

std::string prompt_text() {
    const std::string set = environment_value("PROMPT");
    const std::string_view codes = set.empty() ? kDefaultPrompt : std::string_view(set);
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != '$') {
            out += codes[i];
            continue;
        }
        if (++i == codes.size()) break;
        switch (pc::upper(codes[i])) {
        case 'P': out += pc::current_directory(); break;
        case 'N': out += pc::current_drive(); break;
        case 'G': out += '>'; break;
        case 'L': out += '<'; break;
        case 'B': out += '|'; break;
        case 'Q': out += '='; break;
        case '$': out += '$'; break;
        case '_': out += '\n'; break;
        case 'H':
            if (!out.empty() && out.back() != '\n') out.pop_back(); // a backspace
            break;
        case 'T': out += time_text(); break;
        case 'D': out += date_text(); break;
        case 'V': out += kVersionText; break;
        default: break;
        }
    }
    return out;
}

void show_prompt() {
    const std::string prompt = prompt_text();
    std::string_view text = prompt;
    for (size_t end; (end = text.find('\n')) != std::string_view::npos;) {
        print_line(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    print_text(text);
}

int Interpreter::prompt(std::string_view rest) {
    // Without text the prompt is the usual one again.
    return set_variable("PROMPT", pc::trim(rest));
}

} // namespace command
