// Writes the arguments it was started with, one a line, to ARGS.TXT in the
// current directory, and exits with status 3: what a started program saw.
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream out("ARGS.TXT", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
    return out ? 3 : 1;
}
