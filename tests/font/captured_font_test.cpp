/*
 * Checks the glyph table that capture_font fills, and the drawing and measuring built on it. Each
 * test starts from a fixture that has opened the screen, captured the glyphs and cleared the
 * screen again; a drawing test then sets the global text_pen, calls draw_text and reads back the
 * pixels and the pen's new position. Besides the pen, the glyph selected last is state that
 * outlives a call, so the order of draws within a test matters.
 */
#include "font/font.hpp"
#include "pc/charset.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <set>
#include <string>
#include <utility>

namespace {

using Points = std::set<std::pair<int, int>>;

class Font : public HeadlessPc {
  protected:
    Font() {
        open_screen();
        capture_font();
        // Capturing leaves a character on the screen, which the pixel scans below would count as
        // drawn text.
        clear_screen();
    }
    Points with_colour(int colour, int x0 = 0, int y0 = 0, int x1 = 639, int y1 = 479) {
        Points out;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (pixel(x, y) == colour) out.insert({x, y});
        return out;
    }
    void pen(int x, int y, int colour, int style) {
        text_pen.x = int16_t(x);
        text_pen.y = int16_t(y);
        text_pen.colour = int16_t(colour);
        text_pen.style = int16_t(style);
    }
    // Slot 0 is the blank at code 32, so ch must be 32 or above; element [0][0] of a slot is the
    // glyph's width.
    static int width(char ch) { return glyph_table[ch - 32][0][0]; }
    static int slot_with_width(int w) {
        for (int g = 1; g <= 94; ++g)
            if (glyph_table[g][0][0] == w) return g;
        return -1;
    }
};

TEST_F(Font, CaptureReadsTheCharacterSet) {
    for (int c = 0; c <= 8; ++c)
        for (int r = 0; r <= 16; ++r) EXPECT_EQ(glyph_table[0][c][r], 0);
    for (int code = 33; code <= 126; ++code) {
        const int g = code - 32;
        const pc::Glyph& rows = pc::charset().glyph(uint8_t(code));
        // The width is the rightmost lit column, found by scanning from column 8 down to 2; a
        // glyph with nothing there counts as 1. With 0x02 as the rightmost bit, c = 7 matches, as
        // 0x80 >> 6 is 0x02.
        int expected_width = 1;
        for (int c = 8; c >= 2 && expected_width == 1; --c)
            for (int r = 0; r < 16; ++r)
                if (rows[size_t(r)] & (0x80 >> (c - 1))) expected_width = c;
        EXPECT_EQ(glyph_table[g][0][0], expected_width) << char(code);
        for (int r = 1; r <= 16; ++r) {
            EXPECT_EQ(glyph_table[g][0][r], 0);
            for (int c = 1; c <= 8; ++c)
                EXPECT_EQ(glyph_table[g][c][r], rows[size_t(r - 1)] & (0x80 >> (c - 1)) ? 15 : 0)
                    << char(code) << " " << c << "," << r;
        }
        for (int c = 1; c <= 8; ++c) EXPECT_EQ(glyph_table[g][c][0], 0);
    }
    // Narrow glyphs really are narrower, and "." lives in the lower half only.
    EXPECT_LT(width('.'), width('W'));
    for (int c = 1; c <= 8; ++c)
        for (int r = 1; r <= 8; ++r) EXPECT_EQ(glyph_table['.' - 32][c][r], 0);
}

TEST_F(Font, CaptureLeavesTheTildeOnTheScreen) {
    open_screen();
    capture_font();
    EXPECT_EQ(pc::read_cell(video(), 2, 1), '~');
    EXPECT_EQ(video().cursor_row, 3);
}

TEST_F(Font, StartOnTheTaskBar) {
    fill_box(0, 440, 639, 479, 7);
    pen(9, 460, 0, TextPen::underline | TextPen::italic);
    draw_text("Start");
    int end = 9;
    for (const char ch : std::string("Start")) end += width(ch) + 1;
    EXPECT_EQ(text_pen.x, end);
    EXPECT_EQ(text_pen.y, 460);
    // The underline is glyph row 15, y = 460 + 14, and runs unbroken through the one-pixel gaps up
    // to the pen's end.
    for (int x = 0; x < 640; ++x) EXPECT_EQ(pixel(x, 474), x >= 9 && x < end ? 0 : 7) << x;
    // Top rows lean 4 right, the bottom row 4 left, against the upright text.
    pen(9, 100, 0, 0);
    fill_box(0, 100, 639, 115, 7);
    draw_text("Start");
    for (int r = 1; r <= 16; ++r) {
        if (r == 15) continue; // the underline row
        // Integer division moves the lean by one pixel every two rows: 4 in row 1, 0 in rows 8 and
        // 9, -4 in row 16.
        const int slant = 4 - r / 2;
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(pixel(x + slant, 460 + r - 1) == 0, pixel(x, 100 + r - 1) == 0)
                << "row " << r << " x " << x;
    }
}

TEST_F(Font, ShadowUnderTheGlyph) {
    pen(50, 50, 14, TextPen::shadow | TextPen::underline);
    text_pen.shadow_colour = 4;
    draw_text("Mx");
    // Rows 50 to 63 leave out the underline at 64 and its shadow at 65. A glyph pixel in row 63
    // would fail the loop below, as its shadow lies outside both sets; the text must have none
    // there.
    const Points glyph = with_colour(14, 0, 50, 639, 63);
    const Points shade = with_colour(4, 0, 50, 639, 63);
    EXPECT_FALSE(glyph.empty());
    for (const auto& [x, y] : glyph)
        if (!glyph.count({x + 1, y + 1})) {
            EXPECT_TRUE(shade.count({x + 1, y + 1})) << x << "," << y;
        }
    for (const auto& [x, y] : shade) EXPECT_TRUE(glyph.count({x - 1, y - 1}));
    const int end = text_pen.x;
    for (int x = 50; x < end; ++x) EXPECT_EQ(pixel(x, 64), 14);
    for (int x = 51; x <= end; ++x) EXPECT_EQ(pixel(x, 65), 4);
    EXPECT_EQ(pixel(50, 65), 0);
}

TEST_F(Font, RightEdgeAndBlank) {
    const int g = slot_with_width(7);
    ASSERT_GT(g, 0);
    const std::string seven(1, char(g + 32));
    // A glyph 7 wide takes 8 pixels with its gap: from 632 it ends at 640 and fits; from 633 it
    // would end at 641, so it and the text after it are left out and the pen stays.
    pen(632, 10, 15, 0);
    draw_text(seven);
    EXPECT_EQ(text_pen.x, 640);
    EXPECT_FALSE(with_colour(15).empty());
    clear_screen();
    pen(633, 10, 15, 0);
    draw_text(seven + "!");
    EXPECT_EQ(text_pen.x, 633);
    EXPECT_TRUE(with_colour(15).empty());
    pen(632, 10, 15, 0);
    draw_text(" !");
    EXPECT_EQ(text_pen.x, 640);
    EXPECT_TRUE(with_colour(15).empty());
}

TEST_F(Font, CarriageReturn) {
    pen(300, 100, 15, 0);
    draw_text("\rA");
    EXPECT_EQ(text_pen.x, width('A') + 1);
    EXPECT_EQ(text_pen.y, 116);
    const Points lit = with_colour(15);
    ASSERT_FALSE(lit.empty());
    for (const auto& [x, y] : lit) {
        EXPECT_LT(x, 8);
        EXPECT_GE(y, 116);
    }
    clear_screen();
    // Row 464 + 16 is 480, below the screen: the return still moves the pen, but the letter is
    // neither drawn nor advanced over.
    pen(300, 464, 15, 0);
    draw_text("\rA");
    EXPECT_EQ(text_pen.x, 0);
    EXPECT_EQ(text_pen.y, 480);
    EXPECT_TRUE(with_colour(15).empty());
}

TEST_F(Font, EmptyTextAndTheEmptyGlyph) {
    pen(20, 30, 15, TextPen::underline);
    draw_text("");
    EXPECT_EQ(text_pen.x, 20);
    // The empty glyph has width 0 and advances by the gap alone, one pixel, which the underline
    // still covers at y = 30 + 14.
    draw_text("\x7F");
    EXPECT_EQ(text_pen.x, 21);
    EXPECT_EQ(with_colour(15), (Points{{20, 44}}));
}

TEST_F(Font, CodesWithoutASlotRepeatTheLastGlyph) {
    pen(0, 0, 15, 0);
    draw_text("\x84"); // nothing selected yet: the empty glyph
    EXPECT_EQ(text_pen.x, 1);
    EXPECT_TRUE(with_colour(15).empty());

    pen(0, 0, 15, 0);
    draw_text("a\x84");
    const int w = width('a') + 1;
    EXPECT_EQ(text_pen.x, 2 * w);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(pixel(x, y), pixel(x + w, y));

    pen(0, 100, 15, 0);
    draw_text("\x81\x01"); // still 'a', from the earlier call
    EXPECT_EQ(text_pen.x, 2 * w);
    pen(0, 200, 15, 0);
    draw_text("b\x7F\x94");
    EXPECT_EQ(text_pen.x, width('b') + 1 + 2);
}

// text_advance says beforehand where draw_text leaves the pen, with the glyph
// the draw before it selected last.
TEST_F(Font, TextAdvanceIsWhereDrawTextLeavesThePen) {
    struct Case {
        const char* before; // drawn first, elsewhere
        std::string text;
        int cell_width;
        int advance;
    };
    const int a = width('a') + 1, w = width('W') + 1;
    EXPECT_EQ(text_advance("\x84"), 1); // nothing drawn yet: the empty glyph
    // A blank advances by cell_width and does not become the last glyph: after a drawn 'a', the
    // blank and 0x99 give 8 + a.
    const Case cases[] = {
        {"", "", 8, 0},
        {"", "aW", 8, a + w},
        {"", "a  W", 8, a + 16 + w},
        {"", "a W", 12, a + 12 + w},
        {"\x7f", "\x84", 8, 1},
        {"W", std::string("\x84") + "a", 8, w + a},
        {"W", "\x8e\x01", 8, 2 * w},
        {"W", "a\x7f\x94", 8, a + 1 + 1},
        {"W", "\x7f", 8, 1},
        {"a", " \x99", 8, 8 + a},
    };
    for (const Case& c : cases) {
        pen(0, 300, 15, 0);
        draw_text(c.before);
        text_pen.cell_width = int16_t(c.cell_width);
        // Measured before the draw, because drawing changes the last glyph that a leading code
        // without a slot repeats.
        const int advance = text_advance(c.text);
        EXPECT_EQ(advance, c.advance) << c.before << " | " << c.text;
        pen(20, 100, 15, 0);
        draw_text(c.text);
        EXPECT_EQ(text_pen.x, 20 + advance) << c.before << " | " << c.text;
        text_pen = TextPen{};
    }
    // One code at a time from a slot of the caller's, which follows the codes.
    int16_t slot = 0;
    EXPECT_EQ(text_advance('\r', slot), 0);
    EXPECT_EQ(slot, 0);
    // The caller's slot moves only with a code that has a glyph of its own; a return or 0x84
    // leaves it alone.
    EXPECT_EQ(text_advance('W', slot), w);
    EXPECT_EQ(slot, 'W' - 32);
    EXPECT_EQ(text_advance('\r', slot), 0);
    EXPECT_EQ(text_advance(0x84, slot), w);
    EXPECT_EQ(slot, 'W' - 32);
    EXPECT_EQ(selected_glyph_slot(), 'a' - 32); // what the last case drew, kept by draw_text
}

TEST_F(Font, ClippedAtTheBottomAndBadColours) {
    // The text's rows reach down to y = 485, so only the first ten are on the screen; the rest
    // must be cut without an error.
    pen(10, 470, 15, TextPen::italic | TextPen::underline);
    draw_text("Hg");
    EXPECT_FALSE(with_colour(15, 0, 470, 639, 479).empty());
    pen(10, 10, 16, 0);
    try {
        draw_text("H");
        ADD_FAILURE();
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 5);
    }
}

} // namespace
