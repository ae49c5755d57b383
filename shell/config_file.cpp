#include "desktop_state.hpp"
#include "services/services.hpp"

#include "pc/cp437.hpp"

#include <algorithm>
#include <cstdio>

std::vector<std::string> cut_tables;

int16_t read_lines(const std::string& path, std::string* table, int room) {
    open_file(path, FileMode::input, 1);
    int16_t count = 0;
    // One line is read before the end is looked for: a file needs at least one.
    do {
        if (count == room) {
            const std::string cut = path + " hat mehr als " + std::to_string(room) +
                                    " Zeilen; der Rest wird nicht gelesen";
            std::fprintf(stderr, "%s: %s\n", program_name, pc::cp437_to_utf8(cut).c_str());
            if (std::find(cut_tables.begin(), cut_tables.end(), cut) == cut_tables.end())
                cut_tables.push_back(cut);
            break;
        }
        table[++count] = read_line(1);
    } while (!end_of_file(1));
    close_file(1);
    return count;
}
