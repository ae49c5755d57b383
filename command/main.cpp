// COMMAND.COM: "/C line" runs one line and ends with its status; "/K line"
// runs it and then shows the prompt; with neither, the prompt alone. The line
// is the rest of the arguments joined by blanks, in code page 437.
#include "command/interpreter.hpp"

#include <string>

namespace {

bool is_switch(const char* arg, char letter) {
    return arg[0] == '/' && (arg[1] == letter || arg[1] == letter + ('a' - 'A'));
}

} // namespace

int main(int argc, char** argv) {
    command::Interpreter interpreter;
    if (argc < 2) {
        interpreter.run_prompt();
        return 0;
    }
    const bool is_once = is_switch(argv[1], 'C');
    if (!is_once && !is_switch(argv[1], 'K')) {
        interpreter.run_prompt();
        return 0;
    }
    // "/Cdir" is "/C dir", as DOS reads it.
    std::string line = argv[1] + 2;
    for (int i = 2; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    const int status = interpreter.run_line(line);
    if (is_once || interpreter.has_exited()) return status;
    interpreter.run_prompt();
    return 0;
}
