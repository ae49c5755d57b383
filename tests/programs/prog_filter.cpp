// A filter on the standard streams: reads the keys that wait (a redirected
// input's bytes) and prints each line in capitals with its number, then the
// count; exits with the number of lines. What a Skavo program in a pipe sees.
#include "services/services.hpp"

#include <string>

int main() {
    int lines = 0;
    std::string line;
    for (std::string key = read_key(); !key.empty(); key = read_key()) {
        if (key[0] != '\r') {
            line += key[0] >= 'a' && key[0] <= 'z' ? char(key[0] - 'a' + 'A') : key[0];
            continue;
        }
        print_line(std::to_string(++lines) + ": " + line);
        line.clear();
    }
    if (!line.empty()) print_line(std::to_string(++lines) + ": " + line);
    print_text(std::to_string(lines) + " Zeilen");
    print_line("");
    return lines;
}
