// skavo-inspect: what `skavo check`, `skavo draw` and `skavo add` run.
#include "inspect/inspect.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "check") == 0)
        return inspect::check_main(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "draw") == 0) {
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--new") == 0)
                return inspect::draw_new_main(argc - 1, argv + 1);
        return inspect::draw_main(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "add") == 0) return inspect::add_main(argc - 1, argv + 1);
    std::fputs("usage: skavo check [--drive L=DIR|IMAGE]...\n"
               "       skavo draw FILE [--at X,Y] [--png OUT.png] [--scale N] [--background C]\n"
               "       skavo draw --new NAME [--drive L=DIR|IMAGE]...\n"
               "       skavo add PROGRAM [--name NAME] [--picture NAME] [--with-dir] [--again]\n"
               "                 [--drive L=DIR|IMAGE]...\n",
               stderr);
    return 2;
}
