// A screen saver for the tests: notes each start in C:\SAVER.TXT, covers the
// screen and waits until the mouse is moved or a button goes down.
#include "services/mouse.hpp"
#include "services/services.hpp"

int main() {
    open_file("C:\\SAVER.TXT", FileMode::append, 1);
    write_line(1, "saver");
    close_file(1);
    fill_box(0, 0, 639, 479, 13);
    MouseRegisters m;
    int16_t function = 3;
    mouse_call(function, m.buttons, m.x, m.y, m.left_down, m.right_down, 1);
    const MouseRegisters rest = m;
    do {
        function = 3;
        mouse_call(function, m.buttons, m.x, m.y, m.left_down, m.right_down, 0);
    } while (m.x == rest.x && m.y == rest.y && m.buttons == 0);
}
