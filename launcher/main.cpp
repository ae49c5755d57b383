/*
 * Picks one of three ways to run from the first argument: the remote control, the separate
 * inspection program, or the launcher for everything else, including no arguments.
 */
#include "launcher/launcher.hpp"
#include "pc/install_tree.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// skavo check, draw and add are the program skavo-inspect, among those skavo starts.
static int run_inspect(char** argv) {
    const std::string program = pc::program_directory() + "/skavo-inspect";
    argv[0] = const_cast<char*>(program.c_str());
    // execv replaces this process and returns only when it fails, so reaching the next line means
    // errno holds the reason.
    execv(program.c_str(), argv);
    std::fprintf(stderr, "skavo: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ctl") == 0) return launcher::ctl_main(argc - 1, argv + 1);
    if (argc > 1 && (std::strcmp(argv[1], "check") == 0 || std::strcmp(argv[1], "draw") == 0 ||
                     std::strcmp(argv[1], "add") == 0))
        return run_inspect(argv);
    return launcher::boot_main(argc, argv);
}
