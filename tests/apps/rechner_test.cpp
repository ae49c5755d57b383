// The sample's calculator on a headless PC, driven by typed keys.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Rechner, AResultTooSmallForANormalNumberStillCalculates) {
    Scenario pc;
    pc.link_program('C', "RECHNER.EXE", Scenario::built_program("rechner"));
    ASSERT_TRUE(pc.boot("RECHNER"));
    // 26 divisions bring the result below the smallest normal double; "="
    // then reads that result back from the display.
    std::string keys = "1";
    for (int i = 0; i < 26; ++i) keys += "/999999999999=";
    pc.type(keys + "=");
    pc.wait_idle();
    EXPECT_FALSE(pc.shows_part("C:\\>")) << "the calculator ended: " << pc.launcher_output();
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
}

} // namespace
