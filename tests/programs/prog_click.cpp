// Reads the mouse as a program that waits for nothing first: writes "Klick"
// in the text grid at every press it reads, and ends on a key.
#include "services/mouse.hpp"
#include "services/services.hpp"

int main() {
    int16_t function = 1, buttons = 0, x = 0, y = 0, left = 0, right = 0;
    mouse_call(function, buttons, x, y, left, right, 1);
    bool was_down = false;
    while (read_key().empty()) {
        function = 3;
        mouse_call(function, buttons, x, y, left, right, 0);
        if (left != 0 && !was_down) print_line("Klick");
        was_down = left != 0;
    }
    return 0;
}
