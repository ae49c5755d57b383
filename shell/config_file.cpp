#include "desktop_state.hpp"
#include "services/services.hpp"

#include <cstdio>

int16_t read_lines(const std::string& path, std::string* table, int room) {
    open_file(path, FileMode::input, 1);
    int16_t count = 0;
    // One line is read before the end is looked for: a file needs at least one.
    do {
        if (count == room) {
            std::fprintf(stderr, "%s: %s hat mehr als %d Zeilen; der Rest wird nicht gelesen\n",
                         program_name, path.c_str(), room);
            break;
        }
        table[++count] = read_line(1);
    } while (!end_of_file(1));
    close_file(1);
    return count;
}
