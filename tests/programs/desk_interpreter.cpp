// Stands in for the command interpreter: notes each command line it is given,
// exactly as given, as a line of C:\COMMANDS.TXT ("" when started without
// one), then has the real interpreter C:\REAL.COM carry it out and waits.
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "services/services.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    open_file("C:\\COMMANDS.TXT", FileMode::append, 1);
    write_line(1, argc >= 3 ? argv[2] : "");
    close_file(1);
    const pc::HostPath real = pc::resolve("C:\\REAL.COM");
    std::vector<std::string> args(argv, argv + argc);
    args[0] = "C:\\REAL.COM";
    const pid_t pid = pc::spawn_program(real.host, args).pid;
    return pid < 0 ? 127 : pc::wait_program(pid);
}
