/*
 * Hands "ctl" its arguments with that word as argv[0]; otherwise boots.
 */
#include "pc/launcher/launcher.hpp"

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ctl") == 0) return launcher::ctl_main(argc - 1, argv + 1);
    return launcher::boot_main(argc, argv);
}
