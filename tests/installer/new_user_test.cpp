// The sample installation as a new user meets it, booted by the real
// launcher: install the saver from drive A: with the installer's icon, choose
// it with the settings icon, and watch the desktop run it after the idle time.
#include "pc/clock.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class NewUser : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pc.boot());
        machine.emplace(pc::Machine::attach(pc.machine_path()));
        desktop = some_pixels();
    }

    // Every fifth pixel each way, read from the PC's own video memory.
    std::vector<int> some_pixels() const {
        std::vector<int> colours;
        for (int y = 0; y < pc::kScreenHeight; y += 5)
            for (int x = 0; x < pc::kScreenWidth; x += 5)
                colours.push_back(pc::pixel(machine->block().video, x, y));
        return colours;
    }
    void tick(int n) const {
        pc.ctl({"tick", std::to_string(n)});
        pc.wait_idle();
    }
    std::string pointer() const { return pc.ctl({"pointer"}).out; }
    void click(int x, int y) const {
        pc.click(x, y);
        pc.wait_idle();
    }

    Scenario pc{Scenario::Options{.is_manual_clock = true,
                                  .is_headless = true,
                                  .launcher_args = {},
                                  .uses_default_drives = true}};
    std::optional<pc::Machine> machine;
    std::vector<int> desktop;
};

TEST_F(NewUser, InstallsSparkshowChoosesItAndTheDesktopRunsIt) {
    click(26, 76); // "Schoner installieren"
    click(300, 140);
    pc.type_line("FUNKEN");
    click(300, 170);
    pc.type_line("A:\\");
    click(190, 200);
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/bilds.dat"), "sterne\r\nFUNKEN\r\n");
    EXPECT_EQ(pc.read_file('C', "SKAVO/bilds/FUNKEN/FUNKEN.exe"), pc.read_file('A', "FUNKEN.EXE"));
    click(375, 200); // "Ende"
    EXPECT_EQ(some_pixels(), desktop);

    click(76, 76);   // "Schoner waehlen"
    click(300, 134); // FUNKEN, below sterne
    pc.key("Backspace");
    pc.key("Backspace");
    pc.type("2");
    click(225, 360); // OK
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/bilds.sys"), "2\r\nFUNKEN\r\n");
    EXPECT_EQ(some_pixels(), desktop);

    // The settings are read at the next pass: two idle seconds start the saver.
    pc.ctl({"move", "300", "300"});
    pc.wait_idle();
    tick(int(1.5 * pc::kTicksPerSecond));
    EXPECT_EQ(some_pixels(), desktop) << "the saver came early";
    tick(int(1 * pc::kTicksPerSecond));
    tick(25); // a fan
    EXPECT_NE(some_pixels(), desktop) << "no saver";
    EXPECT_EQ(pointer(), "300 300 0 hidden\n");

    pc.type("x"); // a key ends sparkshow after its fan
    tick(25);
    EXPECT_EQ(some_pixels(), desktop) << "the desktop did not come back";
    EXPECT_EQ(pointer(), "300 300 0 shown\n");
}

} // namespace
