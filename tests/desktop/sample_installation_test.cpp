// The start-up desktop of the sample installation against a kept picture.
// After a deliberate change of the sample, write the picture anew with
//   SKAVO_UPDATE_REFERENCE=1 build/bin/test-desktop --gtest_filter='SampleInstallation.*'
#include "tests/desktop/desktop_scenario.hpp"

#include <png.h>

#include <array>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// The position is the colour index. The table serves as the colour map when writing and for the
// search back from RGB when reading, so its entries must stay distinct and in this order.
constexpr std::array<std::array<uint8_t, 3>, 16> vga_palette{{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

const fs::path reference = fs::path(SKAVO_SOURCE_DIR) / "tests/data/desktop/sample-desktop.png";

void write_png(const fs::path& path, const std::vector<uint8_t>& colours) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = pc::kScreenWidth;
    image.height = pc::kScreenHeight;
    // The pixels go in as one index byte each, with the colours taken from the map. A row stride
    // of 0 means rows without gaps.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    ASSERT_TRUE(
        png_image_write_to_file(&image, path.c_str(), 0, colours.data(), 0, vga_palette.data()))
        << image.message;
}

// One colour index per pixel; empty when the file can't be read.
std::vector<uint8_t> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // libpng turns the stored indices into RGB here, three bytes a pixel, so the index has to be
    // found again by colour.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) ||
        image.width != pc::kScreenWidth || image.height != pc::kScreenHeight)
        return {};
    std::vector<uint8_t> colours;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // 255 stands for a colour outside the palette. It equals no index from 0 to 15, so such a
        // pixel counts as differing.
        uint8_t index = 255;
        for (uint8_t c = 0; c < 16; ++c)
            if (vga_palette[c] == std::array<uint8_t, 3>{rgb[i], rgb[i + 1], rgb[i + 2]}) index = c;
        colours.push_back(index);
    }
    return colours;
}

class SampleInstallation : public DesktopScenario {};

TEST_F(SampleInstallation, StartsWithTheKeptDesktopPicture) {
    // Overwriting is asked for because fs::copy would otherwise fail on a file that is already on
    // the drive.
    fs::copy(fs::path(SKAVO_SOURCE_DIR) / "sample/c", c_path(""),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    boot();
    ASSERT_TRUE(is_running()) << error_output();
    const std::vector<uint8_t> desktop = screen();
    // The variable counts as set even when empty. The comparison still follows, so a new picture
    // is read back and checked in the same run.
    if (std::getenv("SKAVO_UPDATE_REFERENCE")) write_png(reference, desktop);
    const std::vector<uint8_t> kept = read_png(reference);
    // This must stop the test, since the loop below uses one index for both pictures. An
    // unreadable file or one of the wrong size arrives here as an empty picture.
    ASSERT_EQ(kept.size(), desktop.size()) << "no readable " << reference;
    size_t differing = 0;
    // Each unequal pixel adds 1, which gives a single number in the report instead of a failure
    // for each pixel.
    for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != desktop[i];
    EXPECT_EQ(differing, 0u) << "pixels differ from " << reference;
}

} // namespace
