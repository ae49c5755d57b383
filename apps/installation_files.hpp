// Text files of the installation as lines, and replacing several of them so
// that a crash or a full disk leaves either all old or all new files.
#pragma once
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct LineFile {
    std::string dos_path;
    std::string host_path;
    std::vector<std::string> lines;
    std::string bytes; // as read, to put back unchanged
};

// The German words for a host failure, as the error stop would say them.
inline std::string failure_words(pc::DosError error) {
    return std::string(error_message(services::error_code_of(error)));
}

// Lines end as read_line ends them: at CR, CR LF or LF; NUL bytes are dropped.
// A file ending in a line end has no empty line after it.
inline std::vector<std::string> split_lines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool is_open = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char ch = char(bytes[i]);
        if (ch == '\r' || ch == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            is_open = false;
            if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        is_open = true;
        if (ch != 0) line += ch;
    }
    if (is_open) lines.push_back(std::move(line));
    return lines;
}

inline std::string joined_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The whole file a DOS path names, and where it lies on the host.
inline pc::DosError read_dos_file(std::string_view dos_path, std::string& host_path,
                                  std::vector<uint8_t>& bytes) {
    const pc::HostPath path = pc::resolve(dos_path);
    if (path.error != pc::DosError::none) return path.error;
    if (path.is_directory) return pc::DosError::access_denied;
    if (!path.exists) return pc::DosError::file_not_found;
    host_path = path.host;
    return pc::read_host_file(path.host, bytes);
}

// "" when read, else the line that says what failed.
inline std::string read_line_file(std::string_view dos_path, LineFile& file) {
    file.dos_path = std::string(dos_path);
    std::vector<uint8_t> bytes;
    if (const pc::DosError error = read_dos_file(dos_path, file.host_path, bytes);
        error != pc::DosError::none)
        return "Nicht lesbar: " + file.dos_path + " - " + failure_words(error);
    file.lines = split_lines(bytes);
    file.bytes.assign(bytes.begin(), bytes.end());
    return {};
}

namespace installation_files_detail {

struct Written {
    std::string temp;
    bool is_renamed = false;
};

inline pc::DosError last_error() {
    return pc::dos_error_from_errno(errno);
}

// A complete copy of bytes beside host_path, on the disk before it is renamed.
inline pc::DosError write_beside(const std::string& host_path, const std::string& bytes,
                                 std::string& temp) {
    temp = host_path.substr(0, host_path.rfind('/') + 1) + ".neu-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        temp.clear();
        return last_error();
    }
    // The new file keeps the old one's permissions.
    struct stat old {};
    pc::DosError error = pc::DosError::none;
    if (stat(host_path.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0)
        error = last_error();
    if (error == pc::DosError::none) error = pc::write_host(fd, bytes.data(), bytes.size());
    if (error == pc::DosError::none && fsync(fd) != 0) error = last_error();
    const pc::DosError closed = pc::close_host(fd);
    if (error == pc::DosError::none) error = closed;
    return error;
}

inline void sync_directory(const std::string& host_path) {
    const std::string dir = host_path.substr(0, host_path.rfind('/') + 1);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

} // namespace installation_files_detail

// One file written in full beside host_path and renamed over it, on the disk
// when it returns: a reader finds the old bytes or the new ones, never half a
// file, and a failure leaves the old file and no other.
inline pc::DosError replace_file(const std::string& host_path, const std::string& bytes) {
    using namespace installation_files_detail;
    std::string temp;
    pc::DosError error = write_beside(host_path, bytes, temp);
    if (error == pc::DosError::none && ::rename(temp.c_str(), host_path.c_str()) != 0)
        error = last_error();
    if (error == pc::DosError::none)
        sync_directory(host_path);
    else if (!temp.empty())
        ::unlink(temp.c_str());
    return error;
}

// Every file gets its new lines. All new files are written in full beside the
// old ones first; only then are they renamed into place, one after the other.
// A failure before the renames changes nothing; one during them puts back the
// files already replaced. "" when done, else the line that says what failed.
inline std::string replace_line_files(const std::vector<LineFile>& old_files,
                                      const std::vector<LineFile>& new_files) {
    using namespace installation_files_detail;
    std::vector<Written> written(new_files.size());
    auto remove_temps = [&] {
        for (Written& w : written)
            if (!w.temp.empty() && !w.is_renamed) ::unlink(w.temp.c_str());
    };
    for (size_t i = 0; i < new_files.size(); ++i) {
        const LineFile& f = new_files[i];
        if (const pc::DosError e =
                write_beside(f.host_path, joined_lines(f.lines), written[i].temp);
            e != pc::DosError::none) {
            remove_temps();
            return "Nichts geaendert: " + f.dos_path + " - " + failure_words(e);
        }
    }
    for (size_t i = 0; i < new_files.size(); ++i) {
        const LineFile& f = new_files[i];
        if (::rename(written[i].temp.c_str(), f.host_path.c_str()) == 0) {
            written[i].is_renamed = true;
            continue;
        }
        const pc::DosError e = last_error();
        remove_temps();
        bool is_restored = true;
        for (size_t j = 0; j < i; ++j)
            if (replace_file(old_files[j].host_path, old_files[j].bytes) != pc::DosError::none)
                is_restored = false;
        return std::string(is_restored ? "Nichts geaendert: " : "Nur teilweise gespeichert: ") +
               f.dos_path + " - " + failure_words(e);
    }
    for (const LineFile& f : new_files) sync_directory(f.host_path);
    return {};
}
