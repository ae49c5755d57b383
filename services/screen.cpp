// The text grid: 30 rows of 80 cells, drawn with the display's character set.
// Every byte is a glyph of code page 437, control codes included; only the end
// of a row and the bottom of the screen move the cursor specially.
#include "drawing_state.hpp"
#include "pc/charset.hpp"
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static_assert(kScreenWidth == pc::kScreenWidth && kScreenHeight == pc::kScreenHeight &&
              kTextRows == pc::kTextRows && kTextColumns == pc::kTextColumns);

namespace {

constexpr int kCellBytesPerRow = pc::kBytesPerRow * pc::kGlyphHeight; // one text row of a plane

// The cursor lives in the machine block, where any program may have left it.
void clamp_cursor(pc::Video& v) {
    if (v.cursor_row < 1 || v.cursor_row > pc::kTextRows) v.cursor_row = pc::kTextRows;
    if (v.cursor_column < 1 || v.cursor_column > pc::kTextColumns) v.cursor_column = 1;
}

void scroll_up(pc::Video& v) {
    for (auto& plane : v.planes) {
        std::memmove(plane, plane + kCellBytesPerRow, pc::kPlaneBytes - kCellBytesPerRow);
        std::memset(plane + pc::kPlaneBytes - kCellBytesPerRow, 0, kCellBytesPerRow);
    }
}

// True when it scrolled the screen.
bool next_row(pc::Video& v) {
    v.cursor_column = 1;
    if (v.cursor_row < pc::kTextRows) {
        ++v.cursor_row;
        return false;
    }
    scroll_up(v);
    return true;
}

// A program that cannot show its text ends with the status the launcher
// reports for it, before anything is drawn.
const pc::Charset& display_charset() {
    const pc::LoadedCharset& loaded = pc::display_charset();
    if (!loaded.error.empty()) {
        std::fprintf(stderr, "skavo: %s\n", loaded.error.c_str());
        std::exit(70);
    }
    return loaded.charset;
}

// Opaque: glyph pixels colour 15 in every plane, the rest of the cell 0.
// True when the screen changed.
bool put_glyph(pc::Video& v, uint8_t code) {
    const pc::Glyph& glyph = display_charset().glyph(code);
    const int base = (v.cursor_row - 1) * kCellBytesPerRow + (v.cursor_column - 1);
    bool has_changed = false;
    for (int r = 0; r < pc::kGlyphHeight; ++r)
        for (auto& plane : v.planes) {
            uint8_t& cell = plane[base + r * pc::kBytesPerRow];
            has_changed |= cell != glyph[size_t(r)];
            cell = glyph[size_t(r)];
        }
    if (v.cursor_column < pc::kTextColumns) {
        ++v.cursor_column;
        return has_changed;
    }
    return next_row(v) || has_changed;
}

struct Printed {
    bool has_wrapped; // the last glyph filled column 80: the cursor already stands
                      // on the next row, and a line end must not add a blank row
    bool has_changed; // the screen: a program printing the same text again has
                      // drawn nothing, and its polls may rest
};
Printed put_text(pc::Video& v, std::string_view text) {
    clamp_cursor(v);
    Printed printed{false, false};
    for (const char ch : text) {
        printed.has_wrapped = v.cursor_column == pc::kTextColumns;
        printed.has_changed |= put_glyph(v, uint8_t(ch));
    }
    return printed;
}

} // namespace

void open_screen() {
    services::step();
    display_charset(); // a display without its character set stops here, not mid-program
    pc::MachineBlock& b = services::machine();
    pc::reset(b.video);
    services::DrawingState& s = services::drawing_state();
    s.colour = 15;
    s.pen_x = pc::kScreenWidth / 2; // the mode set leaves the pen in the middle
    s.pen_y = pc::kScreenHeight / 2;
    pc::notify_video(b);
}

void clear_screen() {
    services::step();
    pc::MachineBlock& b = services::machine();
    std::memset(b.video.planes, 0, sizeof b.video.planes);
    b.video.cursor_row = 1;
    b.video.cursor_column = 1;
    pc::notify_video(b);
}

void set_text_cursor(int16_t row, int16_t column) {
    services::step();
    if (row < 1 || row > pc::kTextRows || column < 1 || column > pc::kTextColumns)
        error_stop(ErrorCode::illegal_function_call, "set_text_cursor: row " + std::to_string(row) +
                                                         ", column " + std::to_string(column));
    pc::Video& v = services::machine().video;
    v.cursor_row = uint8_t(row);
    v.cursor_column = uint8_t(column);
}

void print_text(std::string_view text) {
    services::step();
    if (services::write_text_output(text)) return;
    pc::MachineBlock& b = services::machine();
    if (put_text(b.video, text).has_changed) pc::notify_video(b);
}

void print_line(std::string_view text) {
    services::step();
    if (services::write_text_output(std::string(text) + "\r\n")) return;
    pc::MachineBlock& b = services::machine();
    const Printed printed = put_text(b.video, text);
    const bool has_scrolled = !printed.has_wrapped && next_row(b.video);
    if (printed.has_changed || has_scrolled) pc::notify_video(b);
}

void print_number(int32_t value, bool end_line) {
    const int64_t wide = value;
    std::string text = wide < 0 ? "-" : " ";
    text += std::to_string(wide < 0 ? -wide : wide);
    text += ' ';
    if (end_line)
        print_line(text);
    else
        print_text(text);
}
