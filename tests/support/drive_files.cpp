/*
 * Turns a drive letter and a relative path into a host path and does the file work there with the
 * standard library. place_drives has to come first, because host_path builds on the directory it
 * stores and the other methods build on host_path. No contents are cached, so each call sees the
 * disk as it is at that moment.
 */
#include "tests/support/drive_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

void DriveFiles::place_drives(const std::string& dir) {
    dir_ = dir;
    fs::create_directories(dir_ + "/c");
    fs::create_directory(dir_ + "/a");
}

std::string DriveFiles::host_path(char drive, std::string_view relative) const {
    // Only 'A' and 'a' select the floppy's directory; another letter falls to C:, so ('D', "X")
    // gives dir/c/X.
    std::string p = dir_ + "/" + char(drive == 'A' || drive == 'a' ? 'a' : 'c');
    if (!relative.empty()) p += "/" + std::string(relative);
    return p;
}

void DriveFiles::write_file(char drive, std::string_view relative, std::string_view bytes) const {
    const fs::path p = host_path(drive, relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string DriveFiles::read_file(char drive, std::string_view relative) const {
    std::ifstream in(host_path(drive, relative), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DriveFiles::file_exists(char drive, std::string_view relative) const {
    std::error_code ec;
    // symlink_status doesn't follow the link, so one whose target is missing counts too.
    return fs::exists(fs::symlink_status(host_path(drive, relative), ec));
}

void DriveFiles::make_directory(char drive, std::string_view relative) const {
    fs::create_directories(host_path(drive, relative));
}

std::vector<std::string> DriveFiles::entries(char drive, std::string_view relative) const {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a missing directory gives an empty result instead of an exception.
    for (const auto& e : fs::directory_iterator(host_path(drive, relative), ec))
        names.push_back(e.path().filename().string());
    return names;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}
