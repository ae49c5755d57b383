// Files by channel, and the few whole-file operations. Writes go straight to
// the host, so a full disk stops the write that hit it; reads are buffered.
#include "pc/host_files.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Channel numbers run from 1 to 255 and index the array directly, hence its one extra element.
constexpr int kChannels = 255;
constexpr size_t kReadChunk = 64 * 1024;

// A negative fd marks a closed channel, and a default-constructed Channel is that closed state.
// The buffer exists only for input; its unread bytes are those from pos up to len.
struct Channel {
    int fd = -1;
    FileMode mode = FileMode::input;
    std::string name; // as the program wrote it, for the error stop
    std::unique_ptr<char[]> buffer;
    size_t pos = 0;
    size_t len = 0;
    bool is_at_end = false;
};

std::array<Channel, kChannels + 1> channels; // index 0 unused

std::string channel_text(int16_t channel) {
    std::string text(1, '#');
    return text += std::to_string(channel);
}

[[noreturn]] void stop(pc::DosError error, std::string_view name) {
    services::dos_error_stop(error, name);
}

// Never returns a closed channel: a number out of range or without an open file ends in
// error_stop, which does not return. The range test comes first because the number is used as an
// index.
Channel& open_channel(int16_t channel) {
    if (channel < 1 || channel > kChannels || channels[channel].fd < 0)
        error_stop(ErrorCode::bad_file_number, channel_text(channel));
    return channels[channel];
}

Channel& input_channel(int16_t channel) {
    Channel& c = open_channel(channel);
    if (c.mode != FileMode::input) error_stop(ErrorCode::bad_file_number, channel_text(channel));
    return c;
}

constexpr char kEndOfText = 0x1A; // Ctrl+Z: a text ends there, as DOS editors leave them

// The next byte without taking it; -1 when no data remains. Text ends at a
// Ctrl+Z: what follows it is never read.
int peek(Channel& c) {
    // The buffer is refilled only when every byte in it has been taken, so a caller may advance
    // pos by one after each result that is not -1.
    if (c.pos == c.len) {
        if (c.is_at_end) return -1;
        const pc::HostRead r = pc::read_host(c.fd, c.buffer.get(), kReadChunk);
        if (r.error != pc::DosError::none) stop(r.error, c.name);
        c.pos = 0;
        c.len = r.got;
        if (r.got == 0) {
            // The end is remembered, so later calls return -1 without asking the host again.
            c.is_at_end = true;
            return -1;
        }
    }
    if (c.buffer[c.pos] == kEndOfText) {
        // Cutting len back to pos makes the buffer look used up; together with is_at_end, each
        // later call then returns -1 at the test above.
        c.is_at_end = true;
        c.len = c.pos;
        return -1;
    }
    // The cast keeps byte 0xFF at 255; as a signed char it would be -1 and pass for the end of the
    // data.
    return uint8_t(c.buffer[c.pos]);
}

// The channel is reset even when the close fails, which also clears its name, so a caller that
// reports the error must copy the name before. Only the first error is kept across several calls.
void close_channel(Channel& c, pc::DosError& first_error) {
    const pc::DosError e = pc::close_host(c.fd);
    if (first_error == pc::DosError::none) first_error = e;
    c = Channel{};
}

pc::HostPath resolve_or_stop(std::string_view name) {
    pc::HostPath path = pc::resolve(name);
    if (path.error != pc::DosError::none) stop(path.error, name);
    return path;
}

pc::HostPath written_or_stop(std::string_view name, pc::NewEntry kind) {
    pc::HostPath path = pc::resolve_for_writing(name, kind);
    if (path.error != pc::DosError::none) stop(path.error, name);
    return path;
}

bool is_blank(int c) {
    return c == ' ' || c == '\t';
}

} // namespace

namespace services {
// Close errors are dropped, since error_stop itself calls this on its way out and must still reach
// the exit.
void reset_files() {
    pc::DosError ignored = pc::DosError::none;
    for (Channel& c : channels)
        if (c.fd >= 0) close_channel(c, ignored);
}
} // namespace services

void open_file(std::string_view name, FileMode mode, int16_t channel) {
    services::step();
    // A channel that is already open is refused, not closed and reused.
    if (channel < 1 || channel > kChannels || channels[channel].fd >= 0)
        error_stop(ErrorCode::bad_file_number, channel_text(channel));
    const pc::HostPath path =
        mode == FileMode::input ? resolve_or_stop(name) : written_or_stop(name, pc::NewEntry::file);
    if (path.is_directory) stop(pc::DosError::access_denied, name);
    // Only input needs an existing file; for output and append, the path may name a new one.
    if (mode == FileMode::input && !path.exists) stop(pc::DosError::file_not_found, name);
    const pc::HostOpen how = mode == FileMode::input    ? pc::HostOpen::read
                             : mode == FileMode::output ? pc::HostOpen::write
                                                        : pc::HostOpen::append;
    const pc::HostOpened opened = pc::open_host_file(path.host, how);
    if (opened.fd < 0) stop(opened.error, name);
    // The channel is filled in only after the host open succeeded, so a failed open leaves it
    // closed.
    Channel& c = channels[channel];
    c.fd = opened.fd;
    c.mode = mode;
    c.name = std::string(name);
    if (mode == FileMode::input) c.buffer = std::make_unique<char[]>(kReadChunk);
}

// Closing a channel that is not open does nothing, as in the programs' language.
void close_file(int16_t channel) {
    services::step();
    if (channel < 1 || channel > kChannels)
        error_stop(ErrorCode::bad_file_number, channel_text(channel));
    Channel& c = channels[channel];
    if (c.fd < 0) return;
    // close_channel clears the channel, so the name for the error stop is copied first.
    const std::string name = c.name;
    pc::DosError error = pc::DosError::none;
    close_channel(c, error);
    if (error != pc::DosError::none) stop(error, name);
}

void close_all_files() {
    services::step();
    pc::DosError error = pc::DosError::none;
    std::string name;
    // Each channel is closed before any error is reported. The name follows the loop until the
    // first failure and then stays: if channels 1 to 3 are open and 2 fails, the stop names the
    // file of channel 2, and 3 is closed as well.
    for (Channel& c : channels) {
        if (c.fd < 0) continue;
        if (error == pc::DosError::none) name = c.name;
        close_channel(c, error);
    }
    if (error != pc::DosError::none) stop(error, name);
}

// A line ends at a carriage return (a line feed after it is taken too) or at
// a line feed alone, as files written on the host end their lines; the text
// ends at a Ctrl+Z.
std::string read_line(int16_t channel) {
    services::step();
    Channel& c = input_channel(channel);
    // Stops only when nothing at all is left. A last line without a line end is still returned,
    // and an empty line gives "".
    if (peek(c) < 0) error_stop(ErrorCode::input_past_end, c.name);
    std::string line;
    while (peek(c) >= 0) {
        // The pointers are taken anew on each round because peek may have refilled the buffer. A
        // line longer than the rest of the buffer is put together from several pieces.
        const char* begin = c.buffer.get() + c.pos;
        const char* end = c.buffer.get() + c.len;
        const char* stop_at = std::find_if(
            begin, end, [](char ch) { return ch == '\r' || ch == '\n' || ch == kEndOfText; });
        // Zero bytes are left out of the line; the memchr lets the usual piece without any be
        // appended in one go.
        if (std::memchr(begin, 0, size_t(stop_at - begin)))
            std::copy_if(begin, stop_at, std::back_inserter(line), [](char ch) { return ch != 0; });
        else
            line.append(begin, stop_at);
        c.pos += size_t(stop_at - begin);
        // No line end was found in this piece. The next peek either refills the buffer or sees the
        // Ctrl+Z and ends the loop.
        if (stop_at == end || *stop_at == kEndOfText) continue;
        const char ending = *stop_at;
        ++c.pos;
        // Peeking instead of looking at the next buffer byte matters when the carriage return is
        // the last byte of a chunk and its line feed opens the next one.
        if (ending == '\r' && peek(c) == '\n') ++c.pos;
        break;
    }
    return line;
}

// Blanks and line ends before the number are skipped; the field runs to a
// comma, blank or line end and is read as the programs' language reads a
// number (a field that holds none gives 0). After it, blanks and then one
// comma or one line end are taken, so the next read starts at the next field.
double read_number(int16_t channel) {
    services::step();
    Channel& c = input_channel(channel);
    int ch;
    while ((ch = peek(c)) >= 0 && (is_blank(ch) || ch == '\r' || ch == '\n' || ch == 0)) ++c.pos;
    // Blanks and line ends alone do not count as a number, so a file with only those left stops
    // here.
    if (ch < 0) error_stop(ErrorCode::input_past_end, c.name);
    std::string field;
    // In "1,,2" the second read meets the comma at once: the field stays empty, the comma is taken
    // below, the result is 0, and the third read gives 2.
    while ((ch = peek(c)) >= 0 && ch != ',' && !is_blank(ch) && ch != '\r' && ch != '\n') {
        if (ch != 0) field += char(ch);
        ++c.pos;
    }
    while ((ch = peek(c)) >= 0 && is_blank(ch)) ++c.pos;
    // At most one separator is taken. For "12 , 7" the blank and the comma go with the 12, and the
    // next read skips the blank before the 7.
    if (ch == ',' || ch == '\n') {
        ++c.pos;
    } else if (ch == '\r') {
        ++c.pos;
        if (peek(c) == '\n') ++c.pos;
    }
    return services::value_of_text(field);
}

void write_line(int16_t channel, std::string_view text) {
    services::step();
    Channel& c = open_channel(channel);
    // Output and append channels both pass; only input is refused.
    if (c.mode == FileMode::input) error_stop(ErrorCode::bad_file_number, channel_text(channel));
    // Text and line end go out in one write call, straight to the host without a buffer of our
    // own.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line += "\r\n";
    if (const pc::DosError e = pc::write_host(c.fd, line.data(), line.size());
        e != pc::DosError::none)
        stop(e, c.name);
}

// May read a chunk to find out, and takes no byte. Blanks and line ends still count as data here,
// although read_number skips them.
bool end_of_file(int16_t channel) {
    services::step();
    return peek(input_channel(channel)) < 0;
}

void make_directory(std::string_view path) {
    services::step();
    const pc::HostPath target = written_or_stop(path, pc::NewEntry::directory);
    if (target.exists) stop(pc::DosError::access_denied, path);
    // A "file not found" from the host is reported as a missing path, since the new directory
    // itself is not expected to exist.
    if (const pc::DosError e = pc::make_host_directory(target.host); e != pc::DosError::none)
        stop(e == pc::DosError::file_not_found ? pc::DosError::path_not_found : e, path);
}

// Wildcards only in the last component; directories are never deleted.
void delete_files(std::string_view name) {
    services::step();
    pc::DosPath path = pc::parse_dos_path(name);
    if (path.error != pc::DosError::none) stop(path.error, name);
    // A path without components names no file to delete, and back() below needs at least one.
    if (path.components.empty() || pc::is_read_only_drive(path.drive))
        stop(pc::DosError::access_denied, name);
    // A copy, because the component is popped off the path below while the pattern is still
    // needed.
    const std::string pattern = path.components.back();
    if (pattern.find_first_of("*?") == std::string::npos) {
        const pc::HostPath one = pc::resolve(path);
        if (one.error != pc::DosError::none) stop(one.error, name);
        if (!one.exists) stop(pc::DosError::file_not_found, name);
        if (one.is_directory) stop(pc::DosError::access_denied, name);
        if (const pc::DosError e = pc::remove_host_file(one.host); e != pc::DosError::none)
            stop(e, name);
        return;
    }

    path.components.pop_back();
    const pc::HostPath dir = pc::resolve(path);
    if (dir.error != pc::DosError::none) stop(dir.error, name);
    if (!dir.exists || !dir.is_directory) stop(pc::DosError::path_not_found, name);
    const pc::HostListing listed = pc::list_host_directory(dir.host);
    if (listed.error != pc::DosError::none) stop(listed.error, name);
    // The matches are collected first, so that a pattern that fits nothing stops with
    // file_not_found before any removal. Matching uses the DOS form of each name, but the host's
    // own name is kept for the removal.
    std::vector<std::string> doomed;
    for (const pc::HostEntry& entry : listed.entries)
        if (!entry.is_directory && pc::matches_wildcard(pattern, pc::dos_name_of(entry.name)))
            doomed.push_back(entry.name);
    if (doomed.empty()) stop(pc::DosError::file_not_found, name);
    const std::string prefix = dir.host == "/" ? "/" : dir.host + "/";
    // The first failure stops the program; files removed before it stay removed.
    for (const std::string& host_name : doomed)
        if (const pc::DosError e = pc::remove_host_file(prefix + host_name);
            e != pc::DosError::none)
            stop(e, name);
}

bool copy_file(std::string_view source, std::string_view destination) {
    ErrorCode cause{};
    return copy_file(source, destination, cause);
}

// Failures return false with the reason in cause instead of stopping the program; on success cause
// is left untouched. Faults of the source are reported before those of the destination, and
// nothing is copied unless both paths pass.
bool copy_file(std::string_view source, std::string_view destination, ErrorCode& cause) {
    services::step();
    const pc::HostPath from = pc::resolve(source);
    const pc::HostPath to = pc::resolve_for_writing(destination, pc::NewEntry::file);
    pc::DosError error = pc::DosError::none;
    if (from.error != pc::DosError::none)
        error = from.error;
    else if (!from.exists)
        error = pc::DosError::file_not_found;
    else if (from.is_directory)
        error = pc::DosError::access_denied;
    else if (to.error != pc::DosError::none)
        error = to.error;
    else if (to.is_directory)
        error = pc::DosError::access_denied;
    else
        error = pc::copy_host_file(from.host, to.host);
    if (error == pc::DosError::none) return true;
    cause = services::error_code_of(error);
    return false;
}

// Any failure gives plain false, without a reason and without an error stop.
bool remove_empty_directory(std::string_view path) {
    services::step();
    const pc::HostPath target = pc::resolve_for_writing(path, pc::NewEntry::directory);
    if (target.error != pc::DosError::none || !target.exists || !target.is_directory) return false;
    return pc::remove_host_directory(target.host) == pc::DosError::none;
}
