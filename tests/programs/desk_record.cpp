// Records each start with its arguments in C:\RECORD.TXT, covers the screen,
// as a program that uses the whole display does, and ends once the mouse
// buttons are up, as a program started by a click does.
#include "services/mouse.hpp"
#include "services/services.hpp"

#include <string>

int main(int argc, char** argv) {
    std::string line = "ran";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    open_file("C:\\RECORD.TXT", FileMode::append, 1);
    write_line(1, line);
    close_file(1);
    fill_box(0, 0, 639, 479, 5);
    print_line("desk_record");
    MouseRegisters m;
    int16_t build = 1;
    do {
        int16_t function = 3;
        mouse_call(function, m.buttons, m.x, m.y, m.left_down, m.right_down, build);
        build = 0;
    } while (m.buttons != 0);
}
