#include "services/engine_link.hpp"

#include "pc/charset.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "services/runtime.hpp"

#include <cstdlib>

namespace services {

namespace {

constexpr uint8_t kDosNormal = 0x07; // DOS's light grey on black: the PC's own text

// Foreground and background of a cell as the PC draws it.
void cell_colours(uint8_t attribute, int& fg, int& bg) {
    if (attribute == kDosNormal) {
        fg = 15;
        bg = 0;
        return;
    }
    fg = attribute & 15;
    bg = (attribute >> 4) & 7; // the top bit blinks on DOS: no colour of its own
}

// The character and attribute a cell shows: its pixels one glyph in one
// colour on another (or one colour alone, a blank).
void read_cell(const pc::Video& v, int row, int column, uint8_t& code, uint8_t& attribute) {
    code = ' ';
    attribute = kDosNormal;
    if (row < 1 || row > pc::kTextRows || column < 1 || column > pc::kTextColumns) return;
    if (const std::optional<uint8_t> plain = pc::read_cell(v, row, column)) {
        code = *plain;
        return;
    }
    const int x0 = 8 * (column - 1), y0 = pc::kGlyphHeight * (row - 1);
    const int first = pc::pixel(v, x0, y0);
    int second = -1;
    for (int r = 0; r < pc::kGlyphHeight; ++r)
        for (int c = 0; c < 8; ++c) {
            const int colour = pc::pixel(v, x0 + c, y0 + r);
            if (colour == first || colour == second) continue;
            if (second >= 0) return; // three colours: a picture, no character
            second = colour;
        }
    if (second < 0) return; // a blank, or a picture's patch: DOS gets a blank
    for (const auto& [fg, bg] : {std::pair{first, second}, std::pair{second, first}}) {
        pc::Glyph rows{};
        for (int r = 0; r < pc::kGlyphHeight; ++r)
            for (int c = 0; c < 8; ++c)
                if (pc::pixel(v, x0 + c, y0 + r) == fg) rows[size_t(r)] |= uint8_t(0x80 >> c);
        if (bg > 7) continue;
        if (const std::optional<uint8_t> found = pc::charset().code_of(rows)) {
            code = *found;
            attribute = uint8_t(bg << 4 | fg);
            return;
        }
    }
}

} // namespace

std::string engine_home() {
    const char* path = std::getenv("SKAVO_MACHINE");
    return pc::engine_home(path && *path ? path : "/tmp/skavo-machine");
}

void set_engine_program(bool is_running) {
    pc::MachineBlock& b = machine();
    pc::EngineLink& link = b.engine_link;
    const pc::ProcessId self = is_running ? pc::this_process() : pc::ProcessId{0, 0};
    link.runner_pid = 0; // never a pid with another process's start time
    link.runner_start_time = self.start_time;
    link.runner_pid = self.pid;
    b.host_window.is_engine_shown = is_running;
    link.changes.fetch_add(1);
    // The window takes mouse and keys again and shows the picture anew.
    pc::notify_input(b);
    pc::notify_video(b);
}

uint32_t engine_break_requests() {
    return machine().engine_link.break_requests.load();
}

int text_rows() {
    return pc::kTextRows;
}

TextScreen read_text_screen(int top, int rows) {
    const pc::Video& v = machine().video;
    TextScreen screen;
    screen.rows = rows;
    screen.cells.resize(size_t(rows) * TextScreen::kColumns * 2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < TextScreen::kColumns; ++c) {
            const size_t at = (size_t(r) * TextScreen::kColumns + size_t(c)) * 2;
            read_cell(v, top + r, c + 1, screen.cells[at], screen.cells[at + 1]);
        }
    // Where any program may have left it, as the text grid takes it.
    screen.cursor_row =
        v.cursor_row >= 1 && v.cursor_row <= pc::kTextRows ? v.cursor_row : pc::kTextRows;
    screen.cursor_column =
        v.cursor_column >= 1 && v.cursor_column <= pc::kTextColumns ? v.cursor_column : 1;
    return screen;
}

void show_text_screen(const TextScreen& screen, int top) {
    step();
    pc::MachineBlock& b = machine();
    pc::Video& v = b.video;
    const pc::Charset& set = pc::charset();
    for (int r = 0; r < screen.rows && top + r <= pc::kTextRows; ++r)
        for (int c = 0; c < TextScreen::kColumns; ++c) {
            const size_t at = (size_t(r) * TextScreen::kColumns + size_t(c)) * 2;
            const pc::Glyph& glyph = set.glyph(screen.cells[at]);
            int fg = 0, bg = 0;
            cell_colours(screen.cells[at + 1], fg, bg);
            const int base = (top + r - 1) * pc::kBytesPerRow * pc::kGlyphHeight + c;
            for (int y = 0; y < pc::kGlyphHeight; ++y)
                for (int p = 0; p < 4; ++p) {
                    const uint8_t on = (fg >> p) & 1 ? 0xFF : 0, off = (bg >> p) & 1 ? 0xFF : 0;
                    const uint8_t bits = glyph[size_t(y)];
                    v.planes[p][base + y * pc::kBytesPerRow] = uint8_t((bits & on) | (~bits & off));
                }
        }
    if (screen.cursor_row >= 1 && screen.cursor_row <= pc::kTextRows && screen.cursor_column >= 1 &&
        screen.cursor_column <= pc::kTextColumns) {
        v.cursor_row = uint8_t(screen.cursor_row);
        v.cursor_column = uint8_t(screen.cursor_column);
    }
    pc::notify_video(b);
}

} // namespace services
