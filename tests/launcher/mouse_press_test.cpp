// A press no program has read yet waits for the next read, but only within
// the program it was made in: clicks at a prompt that reads no mouse are
// not replayed to the program that reads next.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pressed and released before anything read the mouse.
void tap(const Scenario& pc, int x, int y) {
    const std::vector<std::string> verbs[] = {
        {"move", std::to_string(x), std::to_string(y)}, {"down", "left"}, {"up", "left"}};
    for (const std::vector<std::string>& verb : verbs) ASSERT_EQ(pc.ctl(verb).status, 0);
}

TEST(MousePress, AClickAtThePromptIsNotTheDesktopsWhenItComesBack) {
    Scenario pc(Scenario::Options{.is_manual_clock = true,
                                  .is_headless = true,
                                  .launcher_args = {},
                                  .uses_default_drives = true});
    ASSERT_TRUE(pc.boot());
    const int desktop = pc.pixel(460, 290);
    // Icon 1 is the prompt; the click over Hallo (icon 4) is made there.
    pc.click(26, 26);
    ASSERT_TRUE(pc.wait_for_text("C:\\SKAVO>")) << pc.screen();
    tap(pc, 176, 26);
    pc.type_line("EXIT");
    pc.wait_idle();
    EXPECT_EQ(pc.pixel(460, 290), desktop) << "the desktop ran Hallo for the prompt's click";
    // The desktop's own tap still counts.
    tap(pc, 176, 26);
    pc.wait_idle();
    EXPECT_EQ(pc.pixel(600, 400), 1) << "a tap on Hallo launched nothing";
}

TEST(MousePress, AClickAtThePromptIsNotTheNextProgramsClick) {
    Scenario pc;
    pc.link_program('C', "CLICK.EXE", Scenario::test_program("prog_click"));
    ASSERT_TRUE(pc.boot());
    tap(pc, 100, 100);
    pc.type_line("CLICK");
    EXPECT_FALSE(pc.shows("Klick")) << "the prompt's click reached the program";
    tap(pc, 100, 100);
    pc.wait_idle();
    EXPECT_TRUE(pc.shows("Klick")) << "its own tap did not";
}

} // namespace
