// The line typed at the keyboard, edited as DOS users know it: Backspace, Esc,
// F1 and F3 from the last line, and what DOSKEY adds: Left, Right, Home, End,
// Del, Ins and the prompt's history on Up and Down.
#include "command/interpreter.hpp"

#include "services/console.hpp"
#include "services/services.hpp"

#include <cstdint>

namespace command {

namespace {

constexpr uint8_t kF1 = 0x3B, kF3 = 0x3D, kF6 = 0x40, kHome = 0x47, kUp = 0x48, kLeft = 0x4B,
                  kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kInsert = 0x52, kDelete = 0x53;

// More lines than DOSKEY's default buffer holds of usual commands.
constexpr size_t kHistoryLines = 100;

size_t cells_of(std::string_view text) {
    size_t cells = 0;
    for (const char c : text) cells += c == kEndMark ? 2 : 1;
    return cells;
}

// The line on the screen from where it started; a line that scrolls the
// screen at the bottom moves its start up with it.
class ShownLine {
  public:
    ShownLine() {
        const services::TextCursor at = services::text_cursor();
        start_ = (at.row - 1) * kTextColumns + (at.column - 1);
    }
    // The line shown anew over the old one, the cursor at position.
    void show(const std::string& line, size_t position) {
        move_to(0);
        std::string text;
        for (const char c : line) text += c == kEndMark ? std::string("^Z") : std::string(1, c);
        const size_t cells = text.size();
        if (cells < shown_cells_) text.append(shown_cells_ - cells, ' ');
        print_text(text);
        const services::TextCursor at = services::text_cursor();
        const int reached = (at.row - 1) * kTextColumns + (at.column - 1);
        const int expected = start_ + int(text.size());
        if (reached < expected) start_ -= expected - reached;
        shown_cells_ = cells;
        move_to(cells_of(std::string_view(line).substr(0, position)));
    }

  private:
    void move_to(size_t cells) {
        int at = start_ + int(cells);
        if (at < 0) at = 0;
        const int last = kTextRows * kTextColumns - 1;
        if (at > last) at = last;
        set_text_cursor(int16_t(at / kTextColumns + 1), int16_t(at % kTextColumns + 1));
    }
    int start_;
    size_t shown_cells_ = 0;
};

} // namespace

Interpreter::Typed Interpreter::read_typed_line(std::string& line, bool is_end_mark_taken,
                                                bool is_recalled) {
    line.clear();
    // Into a redirected output only the characters typed go, no cursor moves.
    const bool is_on_screen = text_output().empty();
    ShownLine shown;
    size_t position = 0;
    bool is_inserting = false; // DOS types over what stands at the cursor
    size_t recalled = history_.size();
    const auto put = [&](char c) {
        if (position < line.size() && !is_inserting) {
            line[position] = c;
        } else {
            if (line.size() >= kMaxTypedLength) return;
            line.insert(line.begin() + std::ptrdiff_t(position), c);
        }
        ++position;
    };
    // F1 and F3: the last line's characters from the cursor on, over what
    // stands there.
    const auto copy_template = [&](size_t count) {
        for (; count > 0 && position < template_.size(); --count, ++position) {
            if (position < line.size())
                line[position] = template_[position];
            else if (line.size() < kMaxTypedLength)
                line += template_[position];
            else
                break;
        }
    };
    const auto replace_with = [&](const std::string& text) {
        line = text.substr(0, kMaxTypedLength);
        position = line.size();
    };
    std::string key;
    while (services::wait_for_key(key)) {
        if (services::is_break_key(key)) {
            // "^C" after the whole line, which then goes.
            if (is_on_screen) shown.show(line, line.size());
            line.clear();
            take_break();
            return Typed::broken;
        }
        // F6 types the end mark where a text is typed, as Ctrl+Z does.
        if (key[0] == '\0' && is_end_mark_taken && uint8_t(key[1]) == kF6) key.assign(1, kEndMark);
        const uint8_t c = uint8_t(key[0]);
        if (c == 13) {
            if (is_on_screen) shown.show(line, line.size());
            print_line("");
            template_ = line;
            if (is_recalled && line.find_first_not_of(" \t") != std::string::npos &&
                (history_.empty() || history_.back() != line)) {
                history_.push_back(line);
                if (history_.size() > kHistoryLines) history_.erase(history_.begin());
            }
            return Typed::line;
        }
        if (!is_on_screen) {
            // The old way: characters and Backspace.
            if (c == 8 && !line.empty()) {
                line.pop_back();
            } else if (c >= 32 || (c == kEndMark && is_end_mark_taken)) {
                if (line.size() >= kMaxTypedLength) continue;
                line += char(c);
                print_text(c == kEndMark ? std::string_view("^Z") : std::string_view(key));
            }
            continue;
        }
        if (c == 0) {
            const uint8_t scan = key.size() > 1 ? uint8_t(key[1]) : 0;
            if (scan == kLeft && position > 0) {
                --position;
            } else if (scan == kRight && position < line.size()) {
                ++position;
            } else if (scan == kRight || scan == kF1) {
                copy_template(1);
            } else if (scan == kF3) {
                copy_template(kMaxTypedLength);
            } else if (scan == kHome) {
                position = 0;
            } else if (scan == kEnd) {
                position = line.size();
            } else if (scan == kDelete && position < line.size()) {
                line.erase(position, 1);
            } else if (scan == kInsert) {
                is_inserting = !is_inserting;
            } else if (scan == kUp && is_recalled && recalled > 0) {
                replace_with(history_[--recalled]);
            } else if (scan == kDown && is_recalled && recalled < history_.size()) {
                ++recalled;
                replace_with(recalled < history_.size() ? history_[recalled] : std::string());
            } else {
                continue;
            }
            shown.show(line, position);
            continue;
        }
        if (c == 8) {
            if (position > 0) line.erase(--position, 1);
        } else if (c == 27) {
            // A new line: Up starts again from the newest.
            line.clear();
            position = 0;
            recalled = history_.size();
        } else if (c >= 32 || (c == kEndMark && is_end_mark_taken)) {
            put(char(c));
        } else {
            continue;
        }
        shown.show(line, position);
    }
    has_exited_ = true;
    return Typed::switched_off;
}

} // namespace command
