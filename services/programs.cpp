// Running a command line through the command interpreter, and handing over to
// another program.
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Unset and empty COMSPEC count alike. The result is a DOS path, which the caller must still
// resolve to a host file.
std::string comspec() {
    const char* value = std::getenv("COMSPEC");
    return value && *value ? value : "\\COMMAND.COM";
}

// A directory the engine runs a program in: every name short, in ASCII (it
// sees a host name's bytes), as long a path as DOS takes.
bool is_engine_directory(const std::string& dos) {
    constexpr size_t kLongestDosPath = 66;
    if (dos.size() > kLongestDosPath) return false;
    for (const char c : dos)
        if (uint8_t(c) >= 128) return false;
    for (const std::string& name : pc::parse_dos_path(dos).components)
        if (pc::is_long_name(name)) return false;
    return true;
}

} // namespace

// The interpreter gets the tail as DOS gives it, "/C" and the line, as two
// arguments; with no command it starts with none and shows its prompt.
int run_command(std::string_view command) {
    services::step();
    if (command.size() > kMaxCommandLength)
        error_stop(ErrorCode::illegal_function_call,
                   "run_command: command line of " + std::to_string(command.size()) +
                       " characters, at most " + std::to_string(kMaxCommandLength));
    const std::string interpreter = comspec();
    const pc::HostPath found = pc::resolve(interpreter);
    const pc::ImageKind kind = found.error == pc::DosError::none
                                   ? pc::program_image_kind(found.host)
                                   : pc::ImageKind::missing;
    if (!pc::is_program_image(kind))
        error_stop(ErrorCode::out_of_memory,
                   "cannot start the command interpreter COMSPEC=" + interpreter +
                       (kind == pc::ImageKind::missing || kind == pc::ImageKind::not_a_file
                            ? ": no such file"
                            : ": not a program image"));
    std::vector<std::string> argv{interpreter};
    if (!command.empty()) {
        argv.emplace_back("/C");
        argv.emplace_back(command);
    }
    services::TimerStandstill standstill;
    const pc::Spawned started = pc::spawn_program(found.host, argv);
    if (started.pid < 0)
        error_stop(ErrorCode::out_of_memory, "cannot start the command interpreter COMSPEC=" +
                                                 interpreter + ": " + std::strerror(started.error));
    const int status = pc::wait_program(started.pid);
    // Clicks the program left unread were its own, not the caller's.
    pc::forget_presses(services::machine().mouse);
    return status;
}

InProgramDirectory::InProgramDirectory(std::string_view command) {
    const std::string program(command.substr(0, command.find(' ')));
    const size_t last = program.rfind('\\');
    if (last == std::string::npos) return; // found where it is run, or along PATH
    // A path from the current directory would name nothing from the program's.
    const bool is_from_root =
        program[0] == '\\' || (program.size() > 2 && program[1] == ':' && program[2] == '\\');
    if (!is_from_root) return;
    const pc::HostPath found = pc::resolve(program);
    if (found.error != pc::DosError::none || !found.exists || found.is_directory ||
        pc::program_image_kind(found.host) != pc::ImageKind::dos)
        return;
    const pc::DosPath dir = pc::parse_dos_path(program.substr(0, last + 1));
    if (dir.error != pc::DosError::none) return;
    const std::string before = pc::current_directory();
    drive_back_ = pc::drive_directory(dir.drive);
    if (pc::change_directory(pc::dos_text(dir)) != pc::DosError::none) return;
    back_ = before;
    // One the engine cannot run in would refuse the program: it runs where it did.
    if (!is_engine_directory(pc::current_directory())) go_back();
}

InProgramDirectory::~InProgramDirectory() {
    go_back();
}

void InProgramDirectory::go_back() {
    if (back_.empty()) return;
    pc::change_directory(back_);
    if (drive_back_ != back_) pc::set_drive_directory(drive_back_);
    back_.clear();
}

void replace_program(std::string_view file) {
    services::step();
    std::string name(file);
    // "DEMO" becomes "DEMO.EXE", "DEMO.COM" stays; the stops below name the completed form.
    if (!pc::has_extension(name)) name += ".EXE";
    const pc::HostPath found = pc::resolve(name);
    // A name can resolve without naming an existing file, hence the separate test of exists after
    // this one.
    if (found.error != pc::DosError::none) services::dos_error_stop(found.error, name);
    if (!found.exists) error_stop(ErrorCode::file_not_found, name);
    if (found.is_directory) error_stop(ErrorCode::path_access_error, name);
    if (!pc::is_program_image(pc::program_image_kind(found.host))) {
        print_line("Kein ausfuehrbares Programm: " + name);
        error_stop(ErrorCode::illegal_function_call, name + " is no program image, not started");
    }
    // Only after every check, so that a refused name does not cost the caller its open channels.
    close_all_files();
    // Returns only on failure, with an errno value; the new program gets its name and no further
    // arguments.
    const int error = pc::exec_program(found.host, {name});
    const std::string detail = name + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM) error_stop(ErrorCode::path_access_error, detail);
    if (error == ENOENT) error_stop(ErrorCode::file_not_found, detail);
    // Any other cause, ENOMEM for one, ends here: no path may return to the caller.
    error_stop(ErrorCode::out_of_memory, detail);
}
