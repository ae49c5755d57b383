// COMMAND.COM: "/C line" runs one line and ends with its status; "/K line"
// runs it and then shows the prompt; with neither, the prompt alone. The line
// is the rest of the arguments joined by blanks, in code page 437. "/E:n"
// before them gives the environment n bytes.
#include "command/interpreter.hpp"

#include "services/services.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Interpreters started by interpreters, counted in the environment every
// program inherits (a PC variable, out of SET's reach): a batch starting
// COMMAND without end stops at this depth as it would when DOS's memory ran out.
constexpr const char* kDepthSetting = "SKAVO_COMMAND_DEPTH";
constexpr int kMaxDepth = 16;

// False, once said, when this interpreter would be one too many.
bool is_depth_left() {
    const char* value = std::getenv(kDepthSetting);
    const long depth = value ? std::strtol(value, nullptr, 10) : 0;
    if (depth >= kMaxDepth || depth < 0) {
        print_line("Nicht genug Speicher");
        return false;
    }
    setenv(kDepthSetting, std::to_string(depth + 1).c_str(), 1);
    return true;
}

bool is_switch(const char* arg, char letter) {
    return arg[0] == '/' && (arg[1] == letter || arg[1] == letter + ('a' - 'A'));
}

// "/E:n", the environment's room in bytes; 0 when arg is none.
size_t environment_switch(const char* arg) {
    if (!is_switch(arg, 'E') || arg[2] != ':' || arg[3] < '0' || arg[3] > '9') return 0;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(arg + 3, &end, 10);
    if (*end != '\0') return 0;
    return size_t(
        std::clamp<unsigned long long>(bytes, command::kMinEnvironment, command::kMaxEnvironment));
}

} // namespace

int main(int argc, char** argv) {
    if (!is_depth_left()) return 1;
    // The switches before /C or /K: /E:n is taken, the others DOS knows
    // (/P, /MSG) change nothing here.
    int first = 1;
    size_t room = 0;
    for (; first < argc && argv[first][0] == '/' && !is_switch(argv[first], 'C') &&
           !is_switch(argv[first], 'K');
         ++first)
        if (const size_t bytes = environment_switch(argv[first])) room = bytes;
    command::Interpreter interpreter(command::environment_room(room));
    if (first >= argc) {
        interpreter.run_prompt();
        return 0;
    }
    const bool is_once = is_switch(argv[first], 'C');
    if (!is_once && !is_switch(argv[first], 'K')) {
        interpreter.run_prompt();
        return 0;
    }
    // "/Cdir" is "/C dir", as DOS reads it.
    std::string line = argv[first] + 2;
    for (int i = first + 1; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    const int status = interpreter.run_line(line);
    if (is_once || interpreter.has_exited()) return status;
    interpreter.run_prompt();
    return 0;
}
