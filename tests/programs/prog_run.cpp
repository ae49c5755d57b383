// Runs its arguments as one command line with run_command and then writes
// "zurueck" to the text grid: the caller goes on where it was.
#include "services/services.hpp"

#include <string>

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    run_command(line);
    print_line("zurueck");
    return 0;
}
