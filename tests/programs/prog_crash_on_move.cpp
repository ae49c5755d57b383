// Covers the screen, reads no key, and crashes with SIGSEGV once the mouse is
// moved (leaving no core file behind): keys typed meanwhile stay in the buffer.
#include "services/mouse.hpp"
#include "services/services.hpp"

#include <csignal>
#include <sys/resource.h>

int main() {
    fill_box(0, 0, 639, 479, 6);
    MouseRegisters m;
    int16_t function = 3;
    mouse_call(function, m.buttons, m.x, m.y, m.left_down, m.right_down, 1);
    const MouseRegisters rest = m;
    do {
        function = 3;
        mouse_call(function, m.buttons, m.x, m.y, m.left_down, m.right_down, 0);
    } while (m.x == rest.x && m.y == rest.y);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGSEGV, SIG_DFL); // a sanitizer's handler would make it an exit
    std::raise(SIGSEGV);
    return 0;
}
