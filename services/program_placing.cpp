#include "services/program_placing.hpp"

#include "pc/dos_names.hpp"
#include "pc/dos_path.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "pc/whole_files.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A DOS program and the files beside it are copied up to these bounds: a
// program of the PC is at most a few hundred KB.
constexpr size_t kMaxCopiedFile = 64 * 1024 * 1024;
constexpr size_t kMaxCopiedTotal = 256 * 1024 * 1024;
constexpr int kMaxCopiedEntries = 4096;
constexpr int kMaxCopiedDepth = 8;

std::string file_name_of(const std::string& host) {
    return fs::path(host).filename().string();
}

std::string host_failure(const std::string& what, int error) {
    return what + " - " + services::error_words(pc::dos_error_from_errno(error));
}

// One regular file copied whole to a name that is not there yet.
std::string copy_file(const std::string& from, const std::string& to, size_t& total) {
    pc::WholeFile file = pc::read_small_host_file(from, kMaxCopiedFile);
    if (file.how == pc::WholeRead::not_a_file) return from + " - keine gewoehnliche Datei";
    if (file.how == pc::WholeRead::too_large) return from + " - zu gross (hoechstens 64 MB)";
    if (file.how != pc::WholeRead::read) return from + " - " + services::error_words(file.error);
    total += file.bytes.size();
    if (total > kMaxCopiedTotal) return from + " - zusammen zu gross (hoechstens 256 MB)";
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return host_failure(to, errno);
    pc::DosError error = pc::write_host(fd, file.bytes.data(), file.bytes.size());
    if (error == pc::DosError::none && fsync(fd) != 0) error = pc::dos_error_from_errno(errno);
    const pc::DosError closed = pc::close_host(fd);
    if (error == pc::DosError::none) error = closed;
    if (error != pc::DosError::none) return to + " - " + services::error_words(error);
    return {};
}

// The files beside a DOS program, directories too, never following a link
// (it may lead anywhere) and skipping what is no file or directory.
std::string copy_directory(const std::string& from, const std::string& to, int depth, int& entries,
                           size_t& total, const std::string& skip) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(from, ec)) {
        if (++entries > kMaxCopiedEntries)
            return from + " - mehr als " + std::to_string(kMaxCopiedEntries) + " Dateien";
        const std::string name = e.path().filename().string();
        const std::string target = to + "/" + name;
        if (e.path().string() == skip || !pc::find_entry(to, name).empty()) continue;
        const fs::file_status st = e.symlink_status(ec);
        if (fs::is_regular_file(st)) {
            if (std::string failure = copy_file(e.path().string(), target, total); !failure.empty())
                return failure;
        } else if (fs::is_directory(st) && depth < kMaxCopiedDepth) {
            if (mkdir(target.c_str(), 0755) != 0) return host_failure(target, errno);
            if (std::string failure =
                    copy_directory(e.path().string(), target, depth + 1, entries, total, skip);
                !failure.empty())
                return failure;
        }
    }
    if (ec) return host_failure(from, ec.value());
    return {};
}

// What a command may hold: no blank (it would split the command), no control
// character, and short enough for the command line.
bool is_command_path(const std::string& dos) {
    if (dos.size() > kMaxCommandLength) return false;
    for (const char c : dos)
        if (uint8_t(c) <= 32 || uint8_t(c) == 0x7F) return false;
    return true;
}

// Its DOS path, when the desktop can run it where it lies.
bool is_on_drive_as_command(const std::string& host, std::string& dos) {
    const std::optional<std::string> on_drive = pc::dos_path_of(host);
    if (!on_drive) return false;
    const std::string& d = *on_drive;
    if (to_lower(right_part(d, 3)) != "exe" || !is_command_path(d)) return false;
    dos = d;
    return true;
}

} // namespace

std::optional<std::string> alias_path_of(const std::string& host) {
    const std::optional<std::string> dos = pc::dos_path_of(host);
    if (!dos) return std::nullopt;
    // The drive's own part ("C:\") and one host name per component after it.
    const size_t components =
        size_t(std::count(dos->begin() + 3, dos->end(), '\\')) + (dos->size() > 3 ? 1 : 0);
    std::vector<std::string> aliases;
    std::error_code ec;
    fs::path at = fs::absolute(host, ec).lexically_normal();
    if (ec) return std::nullopt;
    for (size_t i = 0; i < components; ++i, at = at.parent_path()) {
        const std::string name = at.filename().string();
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(at.parent_path(), ec))
            names.push_back(e.path().filename().string());
        const std::vector<std::string> shown = pc::short_names(names);
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) return std::nullopt;
        aliases.push_back(shown[size_t(found - names.begin())]);
    }
    std::string path = dos->substr(0, 3);
    for (auto a = aliases.rbegin(); a != aliases.rend(); ++a)
        path += *a + (a + 1 == aliases.rend() ? "" : "\\");
    return path;
}

std::string free_dos_name(std::string_view host_name, const std::string& host_dir,
                          std::string_view extension) {
    std::string stem(
        host_name.substr(0, host_name.rfind('.') == 0 ? host_name.size() : host_name.rfind('.')));
    std::string base;
    for (const char c : pc::upper_text(stem))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') base += c;
    if (base.empty()) base = "PROGRAMM";
    // A device's name would run the device, not the program.
    const auto is_taken = [&](const std::string& name) {
        return pc::is_reserved_name(name) ||
               !pc::find_entry(host_dir, pc::host_name_of(name + std::string(extension))).empty() ||
               !pc::find_entry(host_dir, pc::host_name_of(name)).empty();
    };
    if (const std::string whole = base.substr(0, 8); !is_taken(whole))
        return whole + std::string(extension);
    for (int n = 1; n <= 99; ++n) {
        const std::string tail = "~" + std::to_string(n);
        const std::string name = base.substr(0, 8 - tail.size()) + tail;
        if (!is_taken(name)) return name + std::string(extension);
    }
    return {};
}

std::string place_program(const std::string& install_dir, const std::string& host_file,
                          pc::ImageKind kind, bool with_dir, PlacedProgram& placed,
                          std::vector<std::string>& made) {
    placed = {};
    if (is_on_drive_as_command(host_file, placed.command)) return {};
    const std::string progs_dos = install_dir + "PROGS";
    const pc::HostPath progs = pc::resolve_for_writing(progs_dos, pc::NewEntry::directory);
    if (progs.error != pc::DosError::none)
        return progs_dos + "\\ - " + services::error_words(progs.error);
    if (!progs.exists) {
        if (mkdir(progs.host.c_str(), 0755) != 0) return host_failure(progs_dos, errno);
        made.push_back(progs.host);
    } else if (!progs.is_directory) {
        return progs_dos + " - " + services::error_words(pc::DosError::access_denied);
    }
    const std::string dos_name = free_dos_name(file_name_of(host_file), progs.host);
    if (dos_name.empty()) return "Kein freier DOS-Name in " + progs_dos + "\\";
    const std::string host_name = pc::host_name_of(dos_name);
    if (pc::is_program_image(kind)) {
        std::error_code ec;
        const fs::path target = fs::canonical(host_file, ec);
        if (ec) return host_failure(pc::dos_name_of(host_file), ec.value());
        const std::string link = progs.host + "/" + host_name;
        if (symlink(target.c_str(), link.c_str()) != 0)
            return host_failure(progs_dos + "\\" + dos_name, errno);
        made.push_back(link);
        placed.command = progs_dos + "\\" + dos_name;
        placed.how = Placement::linked;
    } else if (!with_dir) {
        size_t total = 0;
        const std::string copy = progs.host + "/" + host_name;
        made.push_back(copy);
        if (std::string failure = copy_file(host_file, copy, total); !failure.empty())
            return "Nicht kopiert: " + pc::dos_name_of(failure);
        placed.command = progs_dos + "\\" + dos_name;
        placed.how = Placement::copied;
    } else {
        // Its own directory, named as the program, holds it and what lay beside it.
        const std::string dir_name = dos_name.substr(0, dos_name.size() - 4);
        const std::string dir = progs.host + "/" + pc::host_name_of(dir_name);
        if (mkdir(dir.c_str(), 0755) != 0) return host_failure(progs_dos + "\\" + dir_name, errno);
        made.push_back(dir);
        size_t total = 0;
        int entries = 0;
        if (std::string failure = copy_file(host_file, dir + "/" + host_name, total);
            !failure.empty())
            return "Nicht kopiert: " + pc::dos_name_of(failure);
        const std::string beside = fs::path(host_file).parent_path().string();
        if (std::string failure =
                copy_directory(beside.empty() ? "." : beside, dir, 1, entries, total, host_file);
            !failure.empty())
            return "Nicht kopiert: " + pc::dos_name_of(failure);
        placed.command = progs_dos + "\\" + dir_name + "\\" + dos_name;
        placed.how = Placement::copied;
    }
    return {};
}

std::string beside_its_files_as(const std::string& host_file) {
    const std::string name = file_name_of(host_file);
    if (to_lower(right_part(name, 3)) == "exe") return host_file;
    const std::string dir = fs::path(host_file).parent_path().string();
    const std::string dos_name = free_dos_name(name, dir);
    return dos_name.empty() ? "" : dir + "/" + pc::host_name_of(dos_name);
}

std::string place_beside_its_files(const std::string& host_file, PlacedProgram& placed,
                                   std::vector<std::string>& made) {
    placed = {};
    const std::string runs = beside_its_files_as(host_file);
    if (runs.empty())
        return "Kein freier DOS-Name neben " + pc::dos_name_of(file_name_of(host_file));
    if (runs != host_file) {
        made.push_back(runs);
        size_t total = 0;
        if (std::string failure = copy_file(host_file, runs, total); !failure.empty())
            return "Nicht kopiert: " + pc::dos_name_of(failure);
        placed.how = Placement::copied;
    }
    const std::optional<std::string> command = alias_path_of(runs);
    if (!command) return "Nicht auf einem Laufwerk: " + pc::dos_name_of(runs);
    if (!is_command_path(*command)) return "Zu lang fuer ein Icon: " + *command;
    placed.command = *command;
    return {};
}
