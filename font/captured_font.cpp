// The proportional font each program takes from the display's character set,
// and draw_text, which paints strings with it pixel by pixel.
#include "font/font.hpp"
#include "services/pixels.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cstring>
#include <string>

TextPen text_pen;
int16_t glyph_table[95][9][17];

namespace {
// The glyph slot draw_text selected last, for the codes that have none of their own.
int16_t last_glyph_slot = 0;
} // namespace

void reset_font() {
    text_pen = TextPen{};
    std::memset(glyph_table, 0, sizeof glyph_table);
    last_glyph_slot = 0;
}

void capture_font() {
    std::memset(glyph_table, 0, sizeof glyph_table);
    int g = 1;
    for (int code = 33; code <= 126; ++code, ++g) {
        set_text_cursor(2, 1);
        print_line(std::string(1, char(code)));
        for (int r = 1; r <= 16; ++r)
            for (int c = 1; c <= 8; ++c)
                glyph_table[g][c][r] = read_pixel(int16_t(c - 1), int16_t(r + 15));
        // Column 1 is never examined: a glyph lit only there, or not at all, is 1 wide.
        int w = 8;
        auto is_lit = [g](int column) {
            for (int r = 1; r <= 16; ++r)
                if (glyph_table[g][column][r] != 0) return true;
            return false;
        };
        while (w > 1 && !is_lit(w)) --w;
        glyph_table[g][0][0] = int16_t(w);
    }
}

namespace {

int italic_slant(int r) {
    return 4 - r / 2;
}

} // namespace

void draw_text(std::string_view text) {
    services::step();
    const bool is_underline = text_pen.style & TextPen::underline;
    const bool is_italic = text_pen.style & TextPen::italic;
    const bool is_shadow = text_pen.style & TextPen::shadow;
    for (const char byte : text) {
        const uint8_t ch = uint8_t(byte);
        if (ch == 13) {
            text_pen.x = 0;
            text_pen.y = int16_t(text_pen.y + text_pen.cell_height);
            if (text_pen.y >= kScreenHeight) break;
            continue;
        }
        const int advance = text_advance(ch, last_glyph_slot);
        if (ch == 32) {
            text_pen.x = int16_t(text_pen.x + advance);
            if (text_pen.x >= kScreenWidth) break;
            continue;
        }
        const int g = last_glyph_slot;
        const int width = glyph_table[g][0][0];
        if (text_pen.x + width > kScreenWidth - 1) break;

        for (int r = 1; r <= 16; ++r) {
            const int py = text_pen.y + r - 1;
            const int slant = is_italic ? italic_slant(r) : 0;
            for (int c = 1; c <= width; ++c) {
                if (glyph_table[g][c][r] == 0) continue;
                const int px = text_pen.x + c - 1 + slant;
                if (is_shadow) services::paint_pixel(px + 1, py + 1, text_pen.shadow_colour);
                services::paint_pixel(px, py, text_pen.colour);
            }
        }
        if (is_underline) {
            const int16_t row = int16_t(text_pen.y + text_pen.cell_height - 2);
            draw_line(text_pen.x, row, int16_t(text_pen.x + width), row, text_pen.colour);
            if (is_shadow)
                draw_line(int16_t(text_pen.x + 1), int16_t(row + 1),
                          int16_t(text_pen.x + width + 1), int16_t(row + 1),
                          text_pen.shadow_colour);
        }
        text_pen.x = int16_t(text_pen.x + advance);
    }
    services::note_painted();
}

int text_advance(uint8_t code, int16_t& slot) {
    if (code == 13) return 0;
    if (code == 32) return text_pen.cell_width;
    if (code >= 33 && code <= 126)
        slot = int16_t(code - 32);
    else if (code == 127)
        slot = 0;
    return glyph_table[slot][0][0] + 1;
}

int text_advance(std::string_view text) {
    int16_t slot = last_glyph_slot;
    int advance = 0;
    for (const char byte : text) advance += text_advance(uint8_t(byte), slot);
    return advance;
}

int16_t selected_glyph_slot() {
    return last_glyph_slot;
}

void draw_text_at(int16_t x, int16_t y, std::string_view text) {
    text_pen.x = x;
    text_pen.y = y;
    draw_text(text);
}
