#include "pc/install_tree.hpp"

#include "pc/dos_names.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pc {

namespace {

// PREFIX of an installed tree, seen from PREFIX/bin or PREFIX/lib/skavo.
fs::path prefix() {
    const fs::path exe = executable_directory();
    const bool is_in_lib = exe.filename() == "skavo" && exe.parent_path().filename() == "lib";
    return (exe / (is_in_lib ? "../.." : "..")).lexically_normal();
}

bool is_dir(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec);
}

} // namespace

std::string executable_directory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string program_directory() {
    const fs::path installed = prefix() / "lib/skavo";
    return is_dir(installed) ? installed.string() : executable_directory();
}

std::string sample_directory() {
    if (const char* s = std::getenv("SKAVO_SAMPLE_DIR"); s && *s) return s;
    if (const fs::path installed = prefix() / "share/skavo/sample"; is_dir(installed))
        return installed.string();
#ifdef SKAVO_SOURCE_DIR
    if (is_dir(SKAVO_SOURCE_DIR "/sample")) return SKAVO_SOURCE_DIR "/sample";
#endif
    return (fs::path(executable_directory()) / "../../sample").lexically_normal().string();
}

std::string data_directory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) return std::string(data) + "/skavo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/skavo";
}

std::string own_drive_directory(char letter) {
    return data_directory() + "/" + lower(letter);
}

std::string sample_drive_directory(char letter) {
    return sample_directory() + "/" + lower(letter);
}

std::vector<char> add_own_drives(DriveMap& drives) {
    std::vector<char> not_made;
    for (const char letter : kOwnDrives) {
        if (drives.count(letter)) continue;
        const std::string dir = own_drive_directory(letter);
        std::error_code ec;
        if (is_dir(dir))
            drives[letter] = fs::canonical(dir, ec).string();
        else
            not_made.push_back(letter);
    }
    return not_made;
}

std::string take_drive_option(std::string_view value, DriveMap& drives) {
    const DriveOption drive = read_drive_option(value);
    const std::string text(value);
    switch (drive.fault) {
    case DriveOption::Fault::none: drives[drive.letter] = drive.dir; return {};
    case DriveOption::Fault::not_letter_and_dir: return "--drive wants LETTER=DIR, not " + text;
    case DriveOption::Fault::not_directory: return "--drive " + text + ": not a directory";
    case DriveOption::Fault::separator_in_path:
        return "--drive " + text + ": a drive's path cannot hold ';'";
    }
    return {};
}

std::string take_drive_option(std::string_view value, DriveMap& drives, DiskImages& images) {
    const std::string text(value);
    struct stat st {};
    const bool is_dir =
        value.size() >= 3 && stat(text.c_str() + 2, &st) == 0 && S_ISDIR(st.st_mode);
    if (value.size() >= 3 && value[1] == '=' && !is_dir && S_ISREG(st.st_mode) &&
        !disk_image_of(value.substr(2)))
        return "--drive " + text + ": not a directory nor a disk image (.img .ima .iso .cue .bin)";
    if (value.size() < 3 || value[1] != '=' || is_dir || !disk_image_of(value.substr(2))) {
        const std::string fault = take_drive_option(value, drives);
        if (fault.empty()) images.erase(read_drive_option(value).letter);
        return fault;
    }
    if (!is_drive_letter(value[0])) return "--drive wants LETTER=DIR or LETTER=IMAGE, not " + text;
    DiskImage image;
    const char letter = char(std::toupper(static_cast<unsigned char>(value[0])));
    switch (read_disk_image(text.substr(2), letter, image)) {
    case DiskFault::none: break;
    case DiskFault::not_image_name: return "--drive " + text + ": not a directory";
    case DiskFault::missing: return "--drive " + text + ": no such file";
    case DiskFault::not_regular_file: return "--drive " + text + ": not a regular file";
    case DiskFault::wrong_letter:
        return "--drive " + text +
               (disk_image_of(text)->kind == DiskKind::floppy ? ": a floppy image goes at A: or B:"
                                                              : ": a CD image goes at D: to Y:");
    case DiskFault::separator_in_path:
        return "--drive " + text + ": a drive's path cannot hold ';'";
    }
    images[letter] = image;
    drives.erase(letter);
    return {};
}

ProgramLinks read_program_links(const std::string& manifest, const std::string& program_dir) {
    ProgramLinks read;
    std::ifstream in(manifest);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            read.malformed.push_back(line);
            continue;
        }
        const std::string program = trim(line.substr(eq + 1));
        const std::string target = program_dir + "/" + program;
        if (program.empty() || program.find('/') != std::string::npos ||
            access(target.c_str(), R_OK) != 0) // not built; a DOS program has no x bit
            continue;
        read.links.push_back({trim(line.substr(0, eq)), target});
    }
    return read;
}

} // namespace pc
