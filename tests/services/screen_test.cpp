/*
 * Checks the text and cursor services by reading cells, pixels and registers back from the video
 * memory. Each test on the Screen fixture begins with a freshly opened screen. Text cells count
 * from 1, up to row 30 and column 80, while pixels count from 0.
 */
#include "pc/charset.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <string>

namespace {

class Screen : public HeadlessPc {
  protected:
    Screen() { open_screen(); }
    std::string row_text(int row, int first, int count) {
        std::string s;
        for (int c = first; c < first + count; ++c) {
            const auto code = pc::read_cell(video(), row, c);
            // A cell without a recognised code becomes '#', so the string keeps one character per
            // cell and a mismatch shows at its column.
            s += code ? char(*code) : '#';
        }
        return s;
    }
    std::pair<int, int> cursor() { return {video().cursor_row, video().cursor_column}; }
};

// The fixture opens no screen: the font is read at the first one, after the setting.
class ScreenDeathTest : public HeadlessPc {};

TEST_F(ScreenDeathTest, MissingFontStopsWithTheSetting) {
    // The threadsafe style starts the test binary anew for the child, so no font read by an
    // earlier test is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SKAVO_FONT", "/nonexistent/x.psf", 1);
            open_screen();
        },
        ::testing::ExitedWithCode(70), "/nonexistent/x.psf.*SKAVO_FONT");
}

TEST_F(Screen, OpenScreenResetsEverything) {
    fill_box(0, 0, 639, 479, 9);
    video().cursor_row = 7;
    video().map_mask = 2;
    open_screen();
    EXPECT_EQ(pixel(100, 100), 0);
    EXPECT_EQ(pixel(639, 479), 0);
    EXPECT_EQ(cursor(), (std::pair{1, 1}));
    EXPECT_EQ(video().map_mask, 0x0F);
}

TEST_F(Screen, PrintLineDrawsOpaqueGlyphsAndMovesOn) {
    fill_box(0, 0, 639, 479, 4);
    set_text_cursor(3, 10);
    print_line("Unzul\x84ssiger");
    EXPECT_EQ(row_text(3, 10, 12), "Unzul\x84ssiger");
    // Cells are 8 by 16 pixels: column 10 starts at x = 72 and row 3 at y = 32.
    EXPECT_EQ(pixel(8 * 9, 32), 0); // background of the cell, not the red underneath
    EXPECT_EQ(cursor(), (std::pair{4, 1}));
    print_text("ab");
    EXPECT_EQ(cursor(), (std::pair{4, 3}));
    EXPECT_EQ(row_text(4, 1, 2), "ab");
}

TEST_F(Screen, EveryByteIsAGlyph) {
    // CR and LF are printed, not obeyed: five bytes move the cursor from column 1 to 6.
    print_text("\x04\r\n\x18\x7F");
    EXPECT_EQ(row_text(1, 1, 1), "\x04");
    EXPECT_NE(row_text(1, 2, 2), "  "); // no glyph of their own, but not nothing
    EXPECT_EQ(row_text(1, 4, 2), "\x18\x7F");
    EXPECT_EQ(cursor(), (std::pair{1, 6}));
}

TEST_F(Screen, LongTextWrapsAndAFullRowAddsNoBlankRow) {
    set_text_cursor(2, 79);
    print_text("xyz");
    EXPECT_EQ(row_text(2, 79, 2), "xy");
    EXPECT_EQ(row_text(3, 1, 1), "z");
    EXPECT_EQ(cursor(), (std::pair{3, 2}));
    set_text_cursor(5, 1);
    // 80 characters fill row 5 exactly and the line end adds no second step, so the cursor is on
    // row 6, not 7.
    print_line(std::string(80, 'q'));
    EXPECT_EQ(cursor(), (std::pair{6, 1}));
    print_line("");
    EXPECT_EQ(cursor(), (std::pair{7, 1}));
}

TEST_F(Screen, BottomRowScrollsTheWholeScreen) {
    fill_box(0, 0, 639, 15, 14); // the top row disappears
    set_text_cursor(29, 1);
    print_line("upper");
    // This line end on row 30 scrolls once and the next one again, which takes "upper" from row 29
    // to 28 to 27.
    print_line("lower");
    EXPECT_EQ(cursor(), (std::pair{30, 1}));
    print_line("next");
    EXPECT_EQ(cursor(), (std::pair{30, 1}));
    EXPECT_EQ(row_text(27, 1, 5), "upper");
    EXPECT_EQ(row_text(28, 1, 5), "lower");
    EXPECT_EQ(row_text(29, 1, 4), "next");
    EXPECT_EQ(row_text(30, 1, 80), std::string(80, ' '));
    EXPECT_EQ(pixel(5, 5), 0);
    // Wrapping off the last cell scrolls as well.
    set_text_cursor(30, 80);
    print_text("AB");
    EXPECT_EQ(row_text(29, 80, 1), "A");
    EXPECT_EQ(row_text(30, 1, 1), "B");
}

TEST_F(Screen, PrintNumber) {
    // A number that is not negative has a blank in place of the sign, and a blank follows every
    // number.
    const std::pair<int32_t, std::string> cases[] = {{0, " 0 "},
                                                     {42, " 42 "},
                                                     {-7, "-7 "},
                                                     {-2147483647 - 1, "-2147483648 "},
                                                     {32767, " 32767 "}};
    for (const auto& [value, text] : cases) {
        clear_screen();
        print_number(value, false);
        EXPECT_EQ(row_text(1, 1, int(text.size())), text) << value;
        EXPECT_EQ(cursor(), (std::pair{1, int(text.size()) + 1}));
    }
    print_number(5, true);
    EXPECT_EQ(cursor(), (std::pair{2, 1}));
}

TEST_F(Screen, ClearScreenAndCursorLimits) {
    set_text_cursor(30, 80);
    print_text("x");
    clear_screen();
    EXPECT_EQ(cursor(), (std::pair{1, 1}));
    EXPECT_EQ(row_text(29, 80, 1), " ");
    const std::pair<int16_t, int16_t> bad[] = {{0, 1}, {31, 1}, {1, 0}, {1, 81}, {-1, -1}};
    for (const auto& [row, column] : bad) {
        try {
            set_text_cursor(row, column);
            // Reached only when a bad position is accepted; without it such a call would pass
            // unnoticed.
            ADD_FAILURE() << row << "," << column;
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 5);
        }
    }
}

} // namespace
