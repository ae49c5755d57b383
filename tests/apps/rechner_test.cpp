// The sample's calculator on a headless PC, driven by typed keys.
#include "pc/png.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The calculator's display as the screen shows it.
std::vector<uint32_t> display(const Scenario& pc) {
    const std::string shot = pc.host_path('A', "shot.png");
    EXPECT_EQ(pc.ctl({"shot", shot}).status, 0);
    const pc::PngPicture picture = pc::read_png(shot);
    EXPECT_EQ(picture.error, "");
    std::vector<uint32_t> part;
    if (picture.width != 640 || picture.height != 480) return part;
    for (int y = 120; y <= 150; ++y)
        for (int x = 220; x <= 450; ++x) part.push_back(picture.argb[size_t(y) * 640 + x]);
    return part;
}

// 26 divisions bring the result below the smallest normal double, 1e-312; "="
// reads it back from the display, and 26 products by the same number bring it
// back to 1 (0.99999999997, shown to ten digits). Read back as 0 it would stay 0.
TEST(Rechner, AResultTooSmallForANormalNumberIsReadBackAndCalculatedWith) {
    Scenario pc;
    pc.link_program('C', "RECHNER.EXE", Scenario::built_program("rechner"));
    ASSERT_TRUE(pc.boot("RECHNER"));
    std::string keys = "1";
    for (int i = 0; i < 26; ++i) keys += "/999999999999=";
    keys += "=";
    for (int i = 0; i < 26; ++i) keys += "*999999999999=";
    pc.type(keys);
    pc.wait_idle();
    ASSERT_FALSE(pc.shows_part("C:\\>")) << "the calculator ended: " << pc.launcher_output();
    const std::vector<uint32_t> result = display(pc);
    pc.type("c1");
    pc.wait_idle();
    EXPECT_EQ(result, display(pc)) << "the tiny result multiplied back is not 1";
    pc.type("c0");
    pc.wait_idle();
    EXPECT_NE(result, display(pc));
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
}

TEST(Rechner, DecimalsFromTheKeysAndTheKeyboard) {
    Scenario pc;
    pc.link_program('C', "RECHNER.EXE", Scenario::built_program("rechner"));
    ASSERT_TRUE(pc.boot("RECHNER"));
    // Keys four a row from (220, 170), 60 apart across and 50 down: 0 . = + in
    // the last row, 1 2 3 - above it.
    const auto key = [&pc](int row, int column) {
        pc.click(245 + 60 * column, 190 + 50 * row);
        pc.wait_idle();
    };
    key(4, 0), key(4, 1), key(3, 0); // 0.1
    key(4, 3);                       // +
    key(4, 0), key(4, 1), key(3, 1); // 0.2
    key(4, 2);                       // =
    const std::vector<uint32_t> sum = display(pc);
    pc.type("c0.3");
    pc.wait_idle();
    EXPECT_EQ(sum, display(pc)) << "0.1 + 0.2 is not shown as 0.3";
    pc.type("c3");
    pc.wait_idle();
    EXPECT_NE(sum, display(pc));
    // A comma is the point too, and a number takes only one.
    pc.type("c1,5.*2=");
    pc.wait_idle();
    const std::vector<uint32_t> product = display(pc);
    pc.type("c3");
    pc.wait_idle();
    EXPECT_EQ(product, display(pc)) << "1,5. * 2 is not 3";
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
}

} // namespace
