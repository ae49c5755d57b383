// Writes its pid (as the host's /proc names it, for the test to signal) to C:\HANG.TXT, covers the
// screen and then polls the keyboard for ever, deaf to SIGTERM: a program or saver that never ends
// by itself.
#include "pc/machine.hpp"
#include "services/services.hpp"

#include <csignal>
#include <string>

int main() {
    std::signal(SIGTERM, SIG_IGN);
    fill_box(0, 0, 639, 479, 2);
    open_file("C:\\HANG.TXT", FileMode::output, 1);
    write_line(1, std::to_string(pc::this_process().pid));
    close_file(1);
    for (;;) read_key();
}
