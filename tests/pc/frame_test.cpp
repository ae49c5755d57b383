#include "pc/frame.hpp"
#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

TEST(Frame, PaletteIsTheStandardVgaOne) {
    EXPECT_EQ(pc::kVgaPalette[0], 0xFF000000u);
    EXPECT_EQ(pc::kVgaPalette[1], 0xFF0000AAu);
    EXPECT_EQ(pc::kVgaPalette[6], 0xFFAA5500u);
    EXPECT_EQ(pc::kVgaPalette[7], 0xFFAAAAAAu);
    EXPECT_EQ(pc::kVgaPalette[8], 0xFF555555u);
    EXPECT_EQ(pc::kVgaPalette[14], 0xFFFFFF55u);
    EXPECT_EQ(pc::kVgaPalette[15], 0xFFFFFFFFu);
}

TEST(Frame, ComposeMatchesPixelByPixelOnRandomPlanes) {
    auto video = std::make_unique<pc::Video>();
    std::mt19937 random(7);
    for (auto& plane : video->planes)
        for (auto& byte : plane) byte = uint8_t(random());
    for (auto compose : {pc::compose_frame, pc::compose_frame_by_tables}) {
        std::vector<uint32_t> argb(kPixels, 0x12345678);
        compose(*video, argb.data());
        int wrong = 0;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x)
                if (argb[y * pc::kScreenWidth + x] != pc::kVgaPalette[pc::pixel(*video, x, y)])
                    ++wrong;
        EXPECT_EQ(wrong, 0) << (compose == pc::compose_frame ? "compose_frame" : "by tables");
    }
}

TEST(Frame, ComposePlacesEachColourAtItsPixel) {
    auto video = std::make_unique<pc::Video>();
    pc::reset(*video);
    for (int c = 0; c < 16; ++c) pc::set_pixel(*video, 100 + c, 7, c);
    pc::set_pixel(*video, 639, 479, 6);
    std::vector<uint32_t> argb(kPixels);
    pc::compose_frame(*video, argb.data());
    for (int c = 0; c < 16; ++c) EXPECT_EQ(argb[7 * 640 + 100 + c], pc::kVgaPalette[c]) << c;
    EXPECT_EQ(argb[kPixels - 1], pc::kVgaPalette[6]);
    EXPECT_EQ(argb[kPixels - 2], pc::kVgaPalette[0]);
}

int count_not(const std::vector<uint32_t>& argb, uint32_t colour) {
    int n = 0;
    for (uint32_t p : argb) n += p != colour;
    return n;
}

TEST(Frame, PointerIsAnArrowWithItsTipAtThePosition) {
    std::vector<uint32_t> argb(kPixels, 0xFF0000AA);
    pc::draw_pointer(argb.data(), 300, 200);
    EXPECT_EQ(argb[200 * 640 + 300], 0xFF000000u); // the tip, outline
    EXPECT_EQ(argb[202 * 640 + 301], 0xFFFFFFFFu); // inside, filled
    EXPECT_EQ(argb[200 * 640 + 301], 0xFF0000AAu); // right of the tip untouched
    EXPECT_EQ(argb[199 * 640 + 300], 0xFF0000AAu); // nothing above it
    const int drawn = count_not(argb, 0xFF0000AA);
    EXPECT_GT(drawn, 100);
    EXPECT_LT(drawn, 200);
}

struct Edge {
    int x, y;
};

class PointerClipping : public ::testing::TestWithParam<Edge> {};

// Drawn partly outside, it loses the pixels off the screen and nothing else.
TEST_P(PointerClipping, KeepsThePartOnTheScreen) {
    const Edge e = GetParam();
    std::vector<uint32_t> argb(kPixels, 0x11111111);
    std::vector<uint32_t> big(kPixels, 0x11111111);
    pc::draw_pointer(argb.data(), e.x, e.y);
    // The same arrow drawn fully inside, shifted so that the visible part lines up.
    const int dx = e.x < 0 ? -e.x : (e.x > 600 ? 600 - e.x : 0);
    const int dy = e.y < 0 ? -e.y : (e.y > 440 ? 440 - e.y : 0);
    pc::draw_pointer(big.data(), e.x + dx, e.y + dy);
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const int sx = x + dx, sy = y + dy;
            const uint32_t expected =
                (sx >= 0 && sx < 640 && sy >= 0 && sy < 480) ? big[sy * 640 + sx] : 0x11111111;
            ASSERT_EQ(argb[y * 640 + x], expected) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Frame, PointerClipping,
                         ::testing::Values(Edge{639, 479}, Edge{635, 470}, Edge{-5, -7},
                                           Edge{-11, 100}, Edge{300, -18}, Edge{639, 0},
                                           Edge{0, 479}, Edge{-100, -100}, Edge{5000, 5000}));

TEST(Png, RoundTrip) {
    std::vector<uint32_t> argb(640 * 480);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = pc::kVgaPalette[(i * 7 + i / 640) % 16];
    argb[5] = 0xFF123456;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("skavo-png-" + std::to_string(getpid()) + ".png"))
                                 .string();
    const auto error = pc::write_png(path, argb.data(), 640, 480);
    ASSERT_FALSE(error) << *error;
    const pc::PngPicture back = pc::read_png(path);
    ASSERT_TRUE(back.error.empty()) << back.error;
    std::filesystem::remove(path);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(back.argb, argb);
}

TEST(Png, FailuresAreReportedNotCrashed) {
    const uint32_t pixel = 0xFF000000;
    const auto error = pc::write_png("/nonexistent-dir/x.png", &pixel, 1, 1);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("/nonexistent-dir/x.png"), std::string::npos);
    const std::string junk = (std::filesystem::temp_directory_path() /
                              ("skavo-junk-" + std::to_string(getpid()) + ".png"))
                                 .string();
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not a picture at all", f);
        std::fclose(f);
    }
    const pc::PngPicture back = pc::read_png(junk);
    EXPECT_FALSE(back.error.empty());
    EXPECT_TRUE(back.argb.empty());
    std::filesystem::remove(junk);
}

} // namespace
