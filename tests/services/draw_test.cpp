/*
 * Compares drawn lines and boxes, pixel by pixel, with point sets computed in the test, and checks
 * pixel reads, the pen and refused colours. The sets are collected from the whole screen, so each
 * round first clears it or fills it with another colour; otherwise pixels of the round before
 * would count as drawn.
 */
#include "services/services.hpp"
#include "tests/services/draw_test_support.hpp"

#include <random>
#include <set>
#include <utility>

namespace {

class Draw : public HeadlessPc {
  protected:
    Draw() { open_screen(); }
    Points lit(int colour) { return lit_pixels(video(), colour); }
};

TEST_F(Draw, LinesMatchBresenhamAlsoWhenClipped) {
    // The last two rows span 32767 - (-32768) = 65535 columns, a difference that no longer fits in
    // an int16_t. The line from (-5, -5) to (-1, -1) must light nothing.
    const int lines[][4] = {
        {10, 20, 30, 20},
        {30, 20, 10, 20},
        {5, 5, 5, 40},
        {0, 0, 639, 479},
        {639, 479, 0, 0},
        {3, 4, 9, 30},
        {100, 10, 2, 13},
        {7, 7, 7, 7},
        {-50, 10, 700, 30},
        {10, -40, 30, 500},
        {-300, -200, 50, 90},
        {600, 400, 900, 700},
        {-10, 470, 650, 490},
        {320, -1000, 321, 2000},
        {-5, -5, -1, -1},
        {639, 0, 0, 479},
        {-32768, -32768, 32767, 32767},
        {-32768, 240, 32767, 241},
    };
    for (const auto& l : lines) {
        clear_screen();
        draw_line(int16_t(l[0]), int16_t(l[1]), int16_t(l[2]), int16_t(l[3]), 9);
        // The reference walks the whole line and only then drops points off the screen, so
        // clipping must not shift the steps. For (3, 4) to (9, 30) it begins (3, 4), (3, 5), (3,
        // 6), (4, 7).
        EXPECT_EQ(lit(9), reference_line(l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
}

TEST_F(Draw, RandomLinesAgainstTheReference) {
    std::mt19937 random(1234);
    // Endpoints lie up to about a screen's size beyond the edges, so many lines are clipped at one
    // or both ends.
    std::uniform_int_distribution<int> x(-700, 1340), y(-500, 980);
    for (int k = 0; k < 60; ++k) {
        const int x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
        clear_screen();
        draw_line(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 15);
        ASSERT_EQ(lit(15), reference_line(x1, y1, x2, y2))
            << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST_F(Draw, BoxesEitherCornerOrderClipped) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> x(-40, 680), y(-40, 520), colour(0, 15);
    for (int k = 0; k < 40; ++k) {
        const int x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
        const int c = colour(random);
        // c and 15 - c differ in all four bits, so the box has to change every plane, and a box of
        // colour 0 is visible too.
        fill_box(0, 0, 639, 479, 15 - c);
        fill_box(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), int16_t(c));
        Points expected;
        // Both corners belong to the box. If it lies wholly off the screen, a loop has no steps
        // and the set stays empty.
        for (int py = std::max(0, std::min(y1, y2)); py <= std::min(479, std::max(y1, y2)); ++py)
            for (int px = std::max(0, std::min(x1, x2)); px <= std::min(639, std::max(x1, x2));
                 ++px)
                expected.insert({px, py});
        ASSERT_EQ(lit(c), expected) << x1 << "," << y1 << " " << x2 << "," << y2 << " " << c;
    }
    clear_screen();
    fill_box(13, 2, 13, 2, 6);
    EXPECT_EQ(lit(6), (Points{{13, 2}}));
}

TEST_F(Draw, ReadPixelAndSetPen) {
    fill_box(8, 9, 8, 9, 11);
    EXPECT_EQ(read_pixel(8, 9), 11);
    EXPECT_EQ(read_pixel(9, 9), 0);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-32768, 32767}})
        EXPECT_EQ(read_pixel(int16_t(x), int16_t(y)), -1);
    draw_line(0, 0, 0, 0, 4);
    set_pen(50, 60);
    // The pen pixel is 15 although the last line was drawn in 4.
    EXPECT_EQ(read_pixel(50, 60), 15);
    set_pen(-5, 700); // off the screen: nothing to set, no fault
    // Just the one white pixel: the point off the screen was neither wrapped round nor moved to
    // the edge.
    EXPECT_EQ(lit(15).size(), 1u);
}

TEST_F(Draw, ColoursOutsideThePaletteStop) {
    for (int16_t c : {int16_t(-1), int16_t(16), int16_t(32767)}) {
        EXPECT_EQ(stop_status([&] { draw_line(300, 300, 305, 305, c); }), 5);
        EXPECT_EQ(stop_status([&] { fill_box(300, 300, 305, 305, c); }), 5);
    }
    // The stop writes its message in the text grid, far above; nothing here.
    for (int y = 300; y <= 305; ++y)
        for (int x = 300; x <= 305; ++x) EXPECT_EQ(pixel(x, y), 0);
}

TEST_F(Draw, DrawingCountsAsVideoChange) {
    const uint32_t before = block().counters.video_generation.load();
    draw_line(1, 1, 2, 2, 3);
    fill_box(1, 1, 2, 2, 3);
    // A lower bound, so a call may count more than one change.
    EXPECT_GE(block().counters.video_generation.load(), before + 2);
}

} // namespace
