// Whole files of the installation, for programs that say themselves what
// failed: nothing here ends in the error stop. A failure comes back as the
// German words the error stop would use ("" when there was none).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Files a program reads whole are refused past this size: a table or a
// setting is a few hundred bytes.
inline constexpr size_t kMaxTableBytes = 1024 * 1024;

// At most limit bytes of the regular file a DOS path names. A device or a
// FIFO is refused without being read, as is a longer file. host, when asked
// for, is where the file lies on the host.
std::string read_small_file(std::string_view dos_path, size_t limit, std::vector<uint8_t>& bytes,
                            std::string* host = nullptr);

// Whether read_small_file would read the file: for a program that would
// rather skip it than stop.
bool is_small_file(std::string_view dos_path, size_t limit);

// Whether a DOS path names a file, not a directory, without reading it.
bool is_file(std::string_view dos_path);

// The file a DOS path names gets bytes: written in full beside it and renamed
// over it, on the disk when this returns. A failure leaves the old file.
std::string replace_file(std::string_view dos_path, const std::string& bytes);

struct LineFile {
    std::string dos_path;
    std::string host_path;
    std::vector<std::string> lines;
};
// Lines end as read_line ends them: at CR, CR LF or LF; NUL bytes are dropped.
// A file ending in a line end has no empty line after it.
std::vector<std::string> split_lines(const std::vector<uint8_t>& bytes);
std::string joined_lines(const std::vector<std::string>& lines); // each ends in CR LF

// "" when read, else "Nicht lesbar: PATH - why".
std::string read_line_file(std::string_view dos_path, LineFile& file);
