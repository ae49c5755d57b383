// Records each start with its arguments in C:\RECORD.TXT, as desk_record does,
// and ends at once: a program that is over before the click's button comes up.
#include "services/services.hpp"

#include <string>

int main(int argc, char** argv) {
    std::string line = "ran";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    open_file("C:\\RECORD.TXT", FileMode::append, 1);
    write_line(1, line);
    close_file(1);
}
