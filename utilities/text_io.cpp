#include "utilities/text_io.hpp"

#include "utilities/entries.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/console.hpp"
#include "services/services.hpp"

#include <cstdlib>
#include <optional>

namespace utilities {

namespace {

constexpr char kEndMark = 0x1A;
constexpr uint8_t kF6ScanCode = 0x40;
constexpr size_t kMaxLineLength = 65535;
int break_status = 1;

// The cells before the cursor blanked, the cursor back on the first of them.
void erase_cells(int cells) {
    for (int i = 0; i < cells; ++i) {
        auto [row, column] = services::text_cursor();
        if (column > 1) {
            --column;
        } else if (row > 1) {
            --row;
            column = kTextColumns;
        }
        set_text_cursor(int16_t(row), int16_t(column));
        print_text(" ");
        set_text_cursor(int16_t(row), int16_t(column));
    }
}

} // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.push_back(pc::utf8_to_cp437(argv[i]));
    return words;
}

std::string joined(const std::vector<std::string>& words, size_t from) {
    std::string text;
    for (size_t i = from; i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
    return text;
}

std::vector<std::string> split_switches(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words) {
        if (!is_switch(w)) {
            out.push_back(w);
            continue;
        }
        size_t start = 0;
        while (start < w.size()) {
            const size_t next = w.find('/', start + 1);
            out.push_back(w.substr(start, next - start));
            start = next == std::string::npos ? w.size() : next;
        }
    }
    return out;
}

bool is_switch(std::string_view word) {
    return word.starts_with('/');
}

std::string upper(std::string_view text) {
    return pc::upper_text(text);
}

LineReader::~LineReader() {
    if (fd_ >= 0) pc::close_host(fd_);
}

void LineReader::open_standard_input() {
    const std::string host = text_input();
    if (host.empty()) {
        is_keyboard_ = true;
        return;
    }
    fd_ = pc::open_host_file(host, pc::HostOpen::read).fd;
    is_at_end_ = fd_ < 0;
}

bool LineReader::open(std::string_view dos_name) {
    if (!dos_name.empty()) return open_file(dos_name);
    open_standard_input();
    return true;
}

bool LineReader::open_file(std::string_view dos_name) {
    const pc::HostPath path = pc::resolve(dos_name);
    pc::DosError error = path.error;
    if (error == pc::DosError::none && (!path.exists || path.is_directory))
        error = pc::DosError::file_not_found;
    if (error == pc::DosError::none) {
        const pc::HostOpened opened = pc::open_host_file(path.host, pc::HostOpen::read);
        fd_ = opened.fd;
        error = opened.error;
    }
    if (error != pc::DosError::none) {
        say(path_refusal(error, dos_name) + " - " + upper(dos_name));
        is_at_end_ = true;
        return false;
    }
    return true;
}

bool LineReader::next(std::string& line) {
    if (is_keyboard_) return next_typed(line);
    line.clear();
    while (!is_at_end_) {
        if (pos_ == buffer_.size()) {
            // An endless file (a link to a device) ends at a break.
            if (services::take_break()) stop_at_break();
            buffer_.resize(4096);
            const pc::HostRead got = pc::read_host(fd_, buffer_.data(), buffer_.size());
            buffer_.resize(got.got);
            pos_ = 0;
            if (got.got == 0) {
                is_at_end_ = true;
                break;
            }
        }
        const char c = buffer_[pos_++];
        const bool was_after_cr = is_after_cr_;
        is_after_cr_ = c == '\r';
        if (c == '\n' && was_after_cr) continue;
        if (c == kEndMark) {
            is_at_end_ = true;
            break;
        }
        if (c == '\r' || c == '\n') return true;
        if (c != '\0') line += c;
        if (line.size() == kMaxLineLength) return true; // the rest is the next line
    }
    return !line.empty();
}

bool LineReader::next_typed(std::string& line) {
    line.clear();
    if (is_at_end_) return false;
    for (;;) {
        std::string key;
        if (!services::wait_for_key(key)) {
            is_at_end_ = true;
            return false;
        }
        if (services::is_break_key(key)) stop_at_break();
        if (key[0] == '\0' && key.size() > 1 && uint8_t(key[1]) == kF6ScanCode) key = "\x1A";
        if (key[0] == '\0') continue;
        const char c = key[0];
        if (c == '\r') {
            print_line("");
            const size_t mark = line.find(kEndMark);
            if (mark == std::string::npos) return true;
            line.resize(mark);
            is_at_end_ = true;
            return !line.empty();
        }
        if (c == '\b' && !line.empty()) {
            erase_cells(line.back() == kEndMark ? 2 : 1);
            line.pop_back();
            continue;
        }
        if (uint8_t(c) < 32 && c != kEndMark) continue;
        line += c;
        print_text(c == kEndMark ? "^Z" : key);
    }
}

std::string keyboard_key() {
    const TextRedirection keyboard{std::nullopt, std::string()};
    std::string key;
    if (!services::wait_for_key(key)) return "";
    if (services::is_break_key(key)) stop_at_break();
    return key;
}

std::string input_key() {
    std::string key;
    if (!services::wait_for_key(key)) return "";
    if (services::is_break_key(key)) stop_at_break();
    return key;
}

char ask(std::string_view question, std::string_view letters, int end_status) {
    print_text(question);
    for (;;) {
        const std::string key = input_key();
        if (key.empty()) finish(end_status);
        const char c = upper(key.substr(0, 1))[0];
        if (c != '\0' && letters.find(c) != std::string_view::npos) {
            print_line(std::string(1, c));
            return c;
        }
    }
}

void set_break_status(int status) {
    break_status = status;
}

void stop_at_break() {
    print_line("^C");
    std::exit(break_status);
}

void say(std::string_view line) {
    const TextRedirection screen{std::string(), std::nullopt};
    print_line(line);
}

void refuse(std::string_view message, int status) {
    say(message);
    finish(status);
}

void take_name(const std::string& word, std::string& name) {
    if (!name.empty()) refuse("Zu viele Parameter - " + word);
    name = word;
}

void show_usage(std::initializer_list<std::string_view> lines) {
    for (const std::string_view l : lines) print_line(l);
    finish(0);
}

void finish(int status) {
    if (text_output_error() != 0) {
        say("Diskette/Festplatte voll");
        if (status < 1) status = 1;
    }
    std::exit(status);
}

} // namespace utilities
