/*
 * Checks that a rectangle of the 16-colour screen survives being stored in a byte block and drawn
 * again, at the same place, elsewhere and across the edges. The fixture opens the screen for each
 * test, scatter covers it with overlapping boxes and planes copies the raw video memory for
 * comparison. Calls that may end the program go through stop_status, which gives the exit status,
 * or -1 when the call simply returns.
 */
#include "services/drawing_state.hpp"
#include "services/services.hpp"
#include "tests/services/draw_test_support.hpp"

#include <cstring>
#include <random>
#include <vector>

namespace {

class Blocks : public HeadlessPc {
  protected:
    Blocks() { open_screen(); }
    // The fixed seed makes a failure repeatable. Boxes span 1 to 31 pixels a side and may run past
    // the right and bottom edges.
    void scatter(uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> x(0, 639), y(0, 479), c(0, 15), size(0, 30);
        for (int k = 0; k < 400; ++k) {
            const int x1 = x(random), y1 = y(random);
            fill_box(int16_t(x1), int16_t(y1), int16_t(x1 + size(random)),
                     int16_t(y1 + size(random)), int16_t(c(random)));
        }
    }
    std::vector<uint8_t> planes() {
        return std::vector<uint8_t>(&video().planes[0][0],
                                    &video().planes[0][0] + 4 * pc::kPlaneBytes);
    }
};

TEST_F(Blocks, ExactLayout) {
    fill_box(8, 0, 8, 0, 5);
    fill_box(16, 1, 16, 1, 8);
    // From x = 7, column 8 is the second pixel, bit 0x40, and colour 5 sets it in planes 0 and 2.
    // Column 16 is the tenth pixel, bit 0x40 of the second byte, and colour 8 is plane 3 alone.
    const ScreenBlock block = grab_block(16, 1, 7, 0);
    const std::vector<uint8_t> expected = {
        10,   0, 2, 0,                   // width, height
        0x40, 0, 0, 0, 0x40, 0, 0, 0,    // row 0: planes 0..3
        0,    0, 0, 0, 0,    0, 0, 0x40, // row 1
    };
    EXPECT_EQ(block.bytes, expected);
    EXPECT_EQ(grab_block(7, 0, 16, 1).bytes, expected);
    EXPECT_EQ(grab_block(7, 1, 16, 0).bytes, expected);
    EXPECT_EQ(grab_block(0, 0, 0, 0).bytes, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST_F(Blocks, PutBackAtTheGrabPlaceRestoresAlsoAtTheEdges) {
    scatter(7);
    const std::vector<uint8_t> before = planes();
    const int rects[][4] = {{-3, -2, 4, 5},       {630, 470, 660, 500}, {-20, 100, 10, 120},
                            {635, -9, 700, 3},    {13, 17, 200, 43},    {-40, -40, 700, 520},
                            {600, 200, 639, 479}, {5, 470, 9, 490}};
    for (const auto& r : rects) {
        const ScreenBlock block =
            grab_block(int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3]));
        fill_box(int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3]), 3);
        put_block(int16_t(std::min(r[0], r[2])), int16_t(std::min(r[1], r[3])), block);
        // Each round has to restore the picture exactly, as the next one compares with the same
        // copy.
        ASSERT_EQ(planes(), before) << r[0] << "," << r[1];
    }
    // The pixels off the screen were stored as 0.
    const ScreenBlock corner = grab_block(-3, -2, 4, 5);
    fill_box(0, 0, 639, 479, 15);
    put_block(0, 0, corner);
    // The grab began at (-3, -2), so columns 0 to 2 and rows 0 to 1 of the block lie off the
    // screen. They overwrite the white instead of leaving it.
    for (const auto& [x, y] : {std::pair{0, 0}, {2, 7}, {7, 1}}) EXPECT_EQ(read_pixel(x, y), 0);
    EXPECT_EQ(read_pixel(8, 8), 15);
}

TEST_F(Blocks, PutAnywhereCopiesThePixels) {
    scatter(11);
    const int gx = 13, gy = 21, w = 187, h = 43;
    const ScreenBlock block = grab_block(gx, gy, gx + w - 1, gy + h - 1);
    int old[480][640];
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) old[y][x] = pixel(x, y);
    for (const auto& [px, py] :
         {std::pair{0, 0}, {3, 200}, {-5, -7}, {500, 450}, {-190, 10}, {639, 479}, {251, 99}}) {
        services::reset_drawing_state();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pc::set_pixel(video(), x, y, old[y][x]);
        put_block(int16_t(px), int16_t(py), block);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= px && x < px + w && y >= py && y < py + h;
                // Put at (3, 200), pixel (10, 205) comes from old[26][20].
                const int want = inside ? old[y - py + gy][x - px + gx] : old[y][x];
                ASSERT_EQ(pixel(x, y), want)
                    << "put at " << px << "," << py << " pixel " << x << "," << y;
            }
    }
}

TEST_F(Blocks, MalformedBlocksStop) {
    // A block of 10 by 2 pixels needs 2 * 4 * 2 = 16 bytes after its header, so three are too few.
    const std::vector<std::vector<uint8_t>> bad = {
        {}, {1, 0}, {10, 0, 2, 0, 1, 2, 3}, {1, 0, 1, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& bytes : bad)
        EXPECT_EQ(stop_status([&] { put_block(100, 200, ScreenBlock{bytes}); }), 5) << bytes.size();
    EXPECT_EQ(stop_status([] { put_block(105, 205, ScreenBlock{{0, 0, 9, 0}}); }), -1);
    // Each side would be 65536 pixels, one more than a 16-bit header field holds.
    EXPECT_EQ(stop_status([] { grab_block(-32768, -32768, 32767, 32767); }), 5);
    // Below the text rows where the stops wrote their messages, nothing was drawn.
    for (int y = 16 * 6; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
}

} // namespace
