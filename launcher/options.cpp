// skavo's own command line.
#include "launcher/launcher.hpp"
#include "pc/install_tree.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace launcher {

namespace {

void usage(FILE* out) {
    std::fputs("usage: skavo [--machine FILE] [--drive L=DIR|IMAGE]... [--headless] [--scale N]\n"
               "             [--fullscreen] [--manual-clock] [START COMMAND...]\n"
               "       skavo ctl [--machine FILE] VERB ...   (skavo ctl --help)\n"
               "       skavo check [--drive L=DIR|IMAGE]...\n"
               "       skavo draw FILE [--at X,Y] [--png OUT.png] [--scale N] [--background C]\n"
               "       skavo draw --new NAME [--drive L=DIR|IMAGE]...\n"
               "       skavo add PROGRAM [--name NAME] [--picture NAME] [--with-dir] [--again]\n"
               "                 [--drive L=DIR|IMAGE]...   (also --list, --remove N)\n"
               "       skavo --version | -V\n"
               "Each subcommand takes --help; man skavo tells more.\n",
               out);
}

std::optional<std::string> value_of(int argc, char** argv, int& i, const char* name) {
    const size_t n = std::strlen(name);
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
        return std::string(argv[i] + n + 1);
    if (std::strcmp(argv[i], name) != 0) return std::nullopt;
    if (i + 1 >= argc) {
        std::fprintf(stderr, "skavo: %s needs a value\n", name);
        std::exit(2);
    }
    return std::string(argv[++i]);
}

} // namespace

BootOptions read_boot_options(int argc, char** argv) {
    BootOptions o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(0);
        }
        if (arg == "--version" || arg == "-V") {
            std::printf("skavo %s\n", SKAVO_VERSION);
            std::exit(0);
        }
        if (auto v = value_of(argc, argv, i, "--machine")) {
            o.machine = *v;
        } else if (auto v = value_of(argc, argv, i, "--drive")) {
            if (const std::string fault = pc::take_drive_option(*v, o.drives, o.images);
                !fault.empty()) {
                std::fprintf(stderr, "skavo: %s\n", fault.c_str());
                std::exit(2);
            }
        } else if (auto v = value_of(argc, argv, i, "--scale")) {
            char* end = nullptr;
            const long s = std::strtol(v->c_str(), &end, 10);
            if (*end || s < 1 || s > 16) {
                std::fprintf(stderr, "skavo: --scale wants 1..16, not %s\n", v->c_str());
                std::exit(2);
            }
            o.scale = int(s);
        } else if (arg == "--headless") {
            o.is_headless = true;
        } else if (arg == "--fullscreen") {
            o.is_fullscreen = true;
        } else if (arg == "--manual-clock") {
            o.is_manual_clock = true;
        } else if (arg.starts_with("--")) {
            std::fprintf(stderr, "skavo: unknown option %s\n", arg.c_str());
            usage(stderr);
            std::exit(2);
        } else {
            break;
        }
    }
    for (; i < argc; ++i) {
        if (!o.start_command.empty()) o.start_command += ' ';
        o.start_command += argv[i];
    }
    return o;
}

} // namespace launcher
