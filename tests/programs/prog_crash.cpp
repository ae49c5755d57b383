// Notes its start in C:\CRASH.TXT, covers the screen and crashes with SIGSEGV
// (leaving no core file behind): a program or saver that dies mid-way.
#include "services/services.hpp"

#include <csignal>
#include <sys/resource.h>

int main() {
    open_file("C:\\CRASH.TXT", FileMode::append, 1);
    write_line(1, "crash");
    close_file(1);
    fill_box(0, 0, 639, 479, 6);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGSEGV, SIG_DFL); // a sanitizer's handler would make it an exit
    std::raise(SIGSEGV);
    return 0;
}
