#include "pc/frame.hpp"
#include "pc/machine.hpp"
#include "services/pixels.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

namespace {

using Pixels = HeadlessPc;

TEST_F(Pixels, APixelIsPaintedAsFillBoxPaintsOneAndShownOnceAfterARun) {
    const uint32_t video = block().counters.video_generation;
    services::paint_pixel(10, 20, 12);
    services::paint_pixel(639, 479, 3);
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}})
        services::paint_pixel(x, y, 15); // off the screen: nothing
    EXPECT_EQ(pixel(10, 20), 12);
    EXPECT_EQ(pixel(639, 479), 3);
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(block().counters.video_generation.load(), video);
    services::note_painted();
    EXPECT_EQ(block().counters.video_generation.load(), video + 1);

    for (const int colour : {-1, 16}) {
        EXPECT_EQ(stop_status([&] { services::paint_pixel(30, 30, colour); }), 5);
        EXPECT_EQ(services::last_stop_reason().detail,
                  "fill_box: colour " + std::to_string(colour));
    }
    EXPECT_EQ(pixel(30, 30), 0);
}

TEST_F(Pixels, TheScreenTakenWholeAsColoursAndAsAPictureWithoutThePointer) {
    fill_box(0, 0, 9, 9, 4);
    fill_box(630, 470, 639, 479, 14);
    block().mouse.x = 5;
    block().mouse.y = 5;
    block().mouse.is_shown = 1;
    const std::vector<uint8_t> colours = services::screen_colours();
    const std::vector<uint32_t> picture = services::screen_picture();
    ASSERT_EQ(colours.size(), size_t(kScreenWidth) * kScreenHeight);
    ASSERT_EQ(picture.size(), colours.size());
    for (const auto& [x, y, colour] :
         {std::tuple{0, 0, 4}, {9, 9, 4}, {10, 9, 0}, {639, 479, 14}, {629, 479, 0}, {5, 5, 4}}) {
        const size_t i = size_t(y) * kScreenWidth + size_t(x);
        EXPECT_EQ(colours[i], colour) << x << "," << y;
        EXPECT_EQ(picture[i], pc::kVgaPalette[colour]) << x << "," << y;
    }
}

} // namespace
