// The character set of the display, codes 32 to 255, in the text grid.
#include "apps/sample_app.hpp"

#include <string>

int main() {
    start_app();
    print_line("Der Zeichensatz (Codeseite 437)");
    print_line("");
    for (int row = 0; row < 14; ++row) {
        const int first = 32 + 16 * row;
        std::string line = std::to_string(first);
        line.resize(5, ' ');
        for (int c = first; c < first + 16; ++c) {
            line += static_cast<char>(c);
            line += "   ";
        }
        print_line(line);
    }
    print_line("");
    print_line("Taste oder Klick: zurueck");
    wait_for_key_or_click();
}
