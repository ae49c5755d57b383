// skavo-inspect: what `skavo check` and `skavo draw` run.
#include "inspect/inspect.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "check") == 0)
        return inspect::check_main(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "draw") == 0)
        return inspect::draw_main(argc - 1, argv + 1);
    std::fputs("usage: skavo check [--drive L=DIR]...\n"
               "       skavo draw FILE [--at X,Y] [--png OUT.png] [--scale N]\n",
               stderr);
    return 2;
}
