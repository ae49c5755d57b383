// The font each program captures from the display's character set, and the
// one text state that draw_text reads and advances.
#pragma once
#include <cstdint>
#include <string_view>

struct TextPen {
    // The bits of style, any of them together.
    enum Style : int16_t { underline = 1, italic = 2, shadow = 4 };

    int16_t x = 0;
    int16_t y = 0;
    int16_t colour = 0;
    int16_t style = 0; // Style bits
    int16_t cell_width = 8;
    int16_t cell_height = 16;
    int16_t shadow_colour = 0;
};

extern TextPen text_pen;
// Slot g (1..94) is character g + 32; [g][c][r] for c 1..8, r 1..16 is the pixel
// read back; [g][0][0] the width; slot 0 the empty glyph.
extern int16_t glyph_table[95][9][17];

void capture_font();
// A fresh program's font: nothing captured, the pen at its start, no glyph
// selected yet.
void reset_font();
void draw_text(std::string_view text);
// draw_text with the pen first set to (x, y): a caption at its place.
void draw_text_at(int16_t x, int16_t y, std::string_view text);

// How far draw_text moves the pen over one code: a blank by the cell width,
// a glyph by its width and one column more, a carriage return not at all (it
// starts a new line). slot is the glyph selected before the code and becomes
// the one it draws: its own for 33..126, the empty one for 127, for any other
// code the same again.
int text_advance(uint8_t code, int16_t& slot);
// The same over text on one line, from the glyph draw_text selected last, as
// the next draw_text would advance with room enough to the right.
int text_advance(std::string_view text);
int16_t selected_glyph_slot(); // the glyph draw_text selected last
