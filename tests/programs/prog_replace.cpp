// Hands over to the program named by its argument, with replace_program.
#include "services/services.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    open_screen();
    replace_program(argv[1]);
}
