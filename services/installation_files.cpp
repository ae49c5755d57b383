#include "services/installation_files.hpp"

#include "pc/drives.hpp"
#include "pc/whole_files.hpp"
#include "services/runtime.hpp"

namespace {

std::string size_words(size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

} // namespace

std::string read_small_file(std::string_view dos_path, size_t limit, std::vector<uint8_t>& bytes,
                            std::string* host) {
    const pc::HostPath path = pc::resolve(dos_path);
    if (path.error != pc::DosError::none) return services::error_words(path.error);
    if (path.is_directory) return services::error_words(pc::DosError::access_denied);
    if (!path.exists) return services::error_words(pc::DosError::file_not_found);
    if (host) *host = path.host;
    pc::WholeFile file = pc::read_small_host_file(path.host, limit);
    switch (file.how) {
    case pc::WholeRead::read: bytes = std::move(file.bytes); return {};
    case pc::WholeRead::failed: return services::error_words(file.error);
    case pc::WholeRead::not_a_file: return "keine gewoehnliche Datei";
    case pc::WholeRead::too_large: return "zu gross (hoechstens " + size_words(limit) + ")";
    }
    return services::error_words(pc::DosError::access_denied);
}

bool is_small_file(std::string_view dos_path, size_t limit) {
    std::vector<uint8_t> bytes;
    return read_small_file(dos_path, limit, bytes).empty();
}

bool is_file(std::string_view dos_path) {
    const pc::HostPath path = pc::resolve(dos_path);
    return path.error == pc::DosError::none && path.exists && !path.is_directory;
}

std::string replace_file(std::string_view dos_path, const std::string& bytes) {
    const pc::HostPath path = pc::resolve_for_writing(dos_path, pc::NewEntry::file);
    pc::DosError error = path.error;
    if (error == pc::DosError::none && path.is_directory) error = pc::DosError::access_denied;
    if (error == pc::DosError::none) error = pc::replace_whole_host_file(path.host, bytes);
    return error == pc::DosError::none ? "" : services::error_words(error);
}

std::vector<std::string> split_lines(const std::vector<uint8_t>& bytes) {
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

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::string read_line_file(std::string_view dos_path, LineFile& file) {
    file.dos_path = std::string(dos_path);
    std::vector<uint8_t> bytes;
    if (std::string why = read_small_file(dos_path, kMaxTableBytes, bytes, &file.host_path);
        !why.empty())
        return "Nicht lesbar: " + file.dos_path + " - " + why;
    file.lines = split_lines(bytes);
    return {};
}
