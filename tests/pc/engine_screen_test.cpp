// A DOS program's frame buffer file read as the PC's picture.
#include "pc/engine_screen.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void put_big_endian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// A frame buffer file of width x height pixels as the engine's X server
// writes one: the header (big-endian), its window name, then the pixels.
std::string frame_file(int width, int height, const std::vector<uint32_t>& pixels,
                       uint32_t bits_per_pixel = 32) {
    const std::string name = "Xvfb main window";
    std::string out;
    const uint32_t fields[25] = {uint32_t(100 + name.size() + 1),
                                 7,
                                 2,
                                 24,
                                 uint32_t(width),
                                 uint32_t(height),
                                 0,
                                 0,
                                 32,
                                 0,
                                 32,
                                 bits_per_pixel,
                                 uint32_t(width * 4),
                                 4,
                                 0xFF0000,
                                 0xFF00,
                                 0xFF,
                                 8,
                                 0,
                                 0,
                                 uint32_t(width),
                                 uint32_t(height),
                                 0,
                                 0,
                                 0};
    for (const uint32_t f : fields) put_big_endian(out, f);
    out += name + '\0';
    for (const uint32_t p : pixels) out.append(reinterpret_cast<const char*>(&p), 4);
    return out;
}

struct Picture {
    bool is_read = false;
    std::vector<uint32_t> argb = std::vector<uint32_t>(640 * 480);
    uint32_t at(int x, int y) const { return argb[size_t(y) * 640 + size_t(x)] & 0xFFFFFF; }
};

Picture scaled(const std::string& file, pc::EnginePicture place) {
    Picture p;
    p.is_read = pc::scale_frame(reinterpret_cast<const uint8_t*>(file.data()), file.size(), place,
                                p.argb.data());
    return p;
}

constexpr uint32_t kRed = 0xAA0000, kGreen = 0x00AA00, kBlue = 0x0000AA, kWhite = 0xFFFFFF;

TEST(EngineScreen, TheEnginesWindowFillsThePcsPicture) {
    // A 2 x 2 window at (1, 0) of a 3 x 2 screen: red green / blue white.
    const std::string file = frame_file(3, 2, {0, kRed, kGreen, 0, kBlue, kWhite});
    const Picture p = scaled(file, {1, 0, 2, 2});
    ASSERT_TRUE(p.is_read);
    EXPECT_EQ(p.at(0, 0), kRed);
    EXPECT_EQ(p.at(319, 239), kRed);
    EXPECT_EQ(p.at(320, 0), kGreen);
    EXPECT_EQ(p.at(0, 240), kBlue);
    EXPECT_EQ(p.at(639, 479), kWhite);
    EXPECT_EQ(p.argb[0] >> 24, 0xFFu); // opaque

    // A window reaching past the screen is black there.
    const Picture beyond = scaled(file, {2, 1, 2, 2});
    ASSERT_TRUE(beyond.is_read);
    EXPECT_EQ(beyond.at(0, 0), kWhite);
    EXPECT_EQ(beyond.at(639, 0), 0u);
    EXPECT_EQ(beyond.at(0, 479), 0u);
}

TEST(EngineScreen, OnlyAWholeTrueColourFrameBufferIsRead) {
    const std::vector<uint32_t> pixels(4, kRed);
    const std::string whole = frame_file(2, 2, pixels);
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"header only", whole.substr(0, 100)},
        {"a pixel short", whole.substr(0, whole.size() - 1)},
        {"16 bits a pixel", frame_file(2, 2, pixels, 16)},
    };
    for (const auto& c : cases) EXPECT_FALSE(scaled(c.file, {0, 0, 2, 2}).is_read) << c.what;
    EXPECT_TRUE(scaled(whole, {0, 0, 2, 2}).is_read);
}

} // namespace
