// The sample installation as a user meets it through the real launcher and
// its remote control: keys that land where nobody reads them, Esc where the
// screen offers "ESC", the icon tool's change on the desktop at once, and a
// failure that says so on the screen.
#include "pc/clock.hpp"
#include "pc/png.hpp"
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Icon i of the grid (from 1): a point inside its box.
int icon_x(int i) {
    return 26 + 50 * ((i - 1) % 12);
}
int icon_y(int i) {
    return 26 + 50 * ((i - 1) / 12);
}
constexpr int hallo = 4; // ends on Esc; paints (180, 200) grey
constexpr int uhr = 3;

class UserPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pc.boot()); // C:\AUTOEXEC.BAT starts the desktop in C:\SKAVO
        desktop = shot();
        ASSERT_FALSE(desktop.empty());
    }

    std::vector<uint32_t> shot() const {
        const std::string file = pc.host_path('C') + "/../shot.png";
        if (pc.ctl({"shot", file}).status != 0) return {};
        return pc::read_png(file).argb;
    }
    bool is_desktop(const std::vector<uint32_t>& picture) {
        pc.ctl({"move", "300", "300"});
        pc.wait_idle();
        return shot() == picture && pc.ctl({"pointer"}).out.ends_with(" shown\n");
    }

    void click(int x, int y, std::string_view button = "left") {
        pc.click(x, y, button);
        pc.wait_idle();
    }
    void key(std::string_view name) {
        pc.key(name);
        pc.wait_idle();
    }
    void type(std::string_view text) {
        pc.type(text);
        pc.wait_idle();
    }

    // The icon menu opens at the pointer; "Umbennen" lies 23 rows below "Entfernen".
    void open_icon_menu(int i) { click(icon_x(i), icon_y(i), "right"); }
    void choose_remove(int i) { click(icon_x(i) + 40, icon_y(i) + 10); }
    void open_rename_dialog(int i) {
        open_icon_menu(i);
        click(icon_x(i) + 40, icon_y(i) + 33);
    }
    void click_field() { click(300, 168); }
    void click_ok() { click(215, 210); }
    void open_run_dialog() { click(580, 467); }
    void open_start_menu() { click(20, 468); }

    bool is_hallo_running() { return pc.pixel(180, 200) == 7 && !pc.shows_part("Weiter"); }
    std::string icon_name(int i) const {
        const std::string names = pc.read_file('C', "SKAVO/system/icon.dat");
        size_t at = 0;
        for (int n = 1; n < i; ++n) at = names.find("\r\n", at) + 2;
        return names.substr(at, names.find("\r\n", at) - at);
    }

    Scenario pc{Scenario::Options{.is_manual_clock = true,
                                  .is_headless = true,
                                  .launcher_args = {},
                                  .uses_default_drives = true}};
    std::vector<uint32_t> desktop;
};

// Esc and letters at the desktop, a letter while the menu is open: the
// field still starts with only what is typed into it, and the icon tool
// writes the name as typed.
TEST_F(UserPaths, KeysTypedOutsideAFieldNeverReachIt) {
    key("Esc");
    type("qq");
    open_icon_menu(hallo);
    type("m");
    click(icon_x(hallo) + 40, icon_y(hallo) + 33); // "Umbennen"
    type("z");
    click_field();
    type("Test\n");
    click_ok();
    type("4\n"); // the tool asks which icon
    ASSERT_TRUE(pc.shows_part("heisst jetzt \"Test\"")) << pc.screen();
    key("Enter"); // the tool's "Weiter"
    EXPECT_EQ(icon_name(hallo), "Test");
    EXPECT_TRUE(is_desktop(desktop)) << "a name is not drawn on the desktop";
}

// The rename field stops after nine letters; the rest of "Taschenrechner"
// goes nowhere, not into the next command.
TEST_F(UserPaths, RestOfACancelledRenameDoesNotStartTheNextCommand) {
    open_rename_dialog(hallo);
    click_field();
    type("Taschenrechner");
    click(370, 210); // "ESC"
    EXPECT_TRUE(is_desktop(desktop));
    open_run_dialog();
    click_field();
    type("PROGS\\HALLO\n");
    click_ok();
    EXPECT_TRUE(is_hallo_running()) << pc.screen();
    key("Esc");
    EXPECT_TRUE(is_desktop(desktop));
}

// A key left from the desktop would end sparkshow (it ends on a key) after
// its first fan.
TEST_F(UserPaths, KeyTypedAtTheDesktopDoesNotEndTheSaver) {
    pc.write_file('C', "SKAVO/system/bilds.sys", "60\r\nspark\r\n");
    pc.link_program('C', "SKAVO/bilds/spark/spark.exe", Scenario::built_program("sparkshow"));
    pc.ctl({"move", "300", "300"});
    type("x");
    const std::string seconds = std::to_string(int(2 * pc::kTicksPerSecond));
    pc.ctl({"tick", std::to_string(int(61 * pc::kTicksPerSecond))});
    pc.wait_idle();
    pc.ctl({"tick", seconds}); // a fan lasts a second
    pc.wait_idle();
    EXPECT_TRUE(shot() != desktop) << "the saver ended after its first fan";
    pc.ctl({"move", "301", "300"});
    pc.ctl({"tick", seconds});
    pc.wait_idle();
    EXPECT_TRUE(is_desktop(desktop));
}

// Left at the end of "PROGS\HAL" would have put code 0 and a scan code into
// the command, and the interpreter would have got it cut at the 0.
TEST_F(UserPaths, ArrowKeyEntersNothingIntoACommand) {
    open_run_dialog();
    click_field();
    type("PROGS\\HAL");
    key("Left");
    type("LO\n");
    click_ok();
    EXPECT_TRUE(is_hallo_running()) << pc.screen();
    key("Esc");
    EXPECT_TRUE(is_desktop(desktop));
}

// Whatever is open with an "ESC" or closes by the right button, the Esc key
// closes it, and nothing runs.
TEST_F(UserPaths, EscClosesMenusAndDialogs) {
    const std::string names = pc.read_file('C', "SKAVO/system/icon.dat");
    const std::pair<const char*, std::function<void()>> openings[] = {
        {"start menu", [&] { open_start_menu(); }},
        {"icon menu", [&] { open_icon_menu(hallo); }},
        {"rename dialog", [&] { open_rename_dialog(hallo); }},
        {"rename field", [&] { open_rename_dialog(hallo), click_field(), type("Neu"); }},
        {"run dialog", [&] { open_run_dialog(); }},
        {"run field", [&] { open_run_dialog(), click_field(), type("PROGS\\HALLO"); }},
    };
    for (const auto& [what, open] : openings) {
        SCOPED_TRACE(what);
        open();
        EXPECT_FALSE(is_desktop(desktop)) << "nothing opened";
        key("Esc");
        EXPECT_TRUE(is_desktop(desktop));
    }
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/icon.dat"), names);
    click(icon_x(hallo), icon_y(hallo)); // and the desktop goes on
    EXPECT_TRUE(is_hallo_running());
}

// After "Entfernen" on icon 3 the icons move up one place: the desktop shows
// them so, and a click where icon 3 was starts what is now icon 3.
TEST_F(UserPaths, DesktopShowsTheTablesTheIconToolLeft) {
    open_icon_menu(uhr);
    choose_remove(uhr);
    type("3\n"); // the tool asks which icon
    ASSERT_TRUE(pc.shows_part("ist entfernt")) << pc.screen();
    key("Enter");
    const std::vector<uint32_t> changed = shot();
    EXPECT_TRUE(changed != desktop);
    EXPECT_EQ(icon_name(uhr), "Hallo");
    click(icon_x(uhr), icon_y(uhr));
    EXPECT_TRUE(is_hallo_running()) << pc.screen();
    key("Esc");
    // What comes back after a run is the new picture, not the one of the start.
    EXPECT_TRUE(is_desktop(changed));
}

TEST_F(UserPaths, CommandThatCannotRunSaysSoUntilAClick) {
    open_run_dialog();
    click_field();
    type("nixda\n");
    click_ok();
    EXPECT_TRUE(pc.shows_part("Befehl oder Dateiname nicht gefunden")) << pc.screen();
    EXPECT_TRUE(pc.shows_part("Weiter: Taste oder Klick")) << pc.screen();
    for (int i = 0; i < 5; ++i) pc.wait_idle();
    EXPECT_FALSE(is_desktop(desktop)) << "the message went away by itself";
    click(20, 468); // ends it, and the press is no press on "Start"
    EXPECT_TRUE(is_desktop(desktop)) << pc.screen();
    click(icon_x(hallo), icon_y(hallo));
    EXPECT_TRUE(is_hallo_running());
}

// Keys typed while the program ran are no answer to the message it leaves.
TEST_F(UserPaths, CrashFromAnIconSaysSoUntilAKeyTypedAfterIt) {
    pc.link_program('C', "SKAVO/PROGS/HALLO.EXE", Scenario::test_program("prog_crash_on_move"));
    click(icon_x(hallo), icon_y(hallo));
    pc.key("Enter");
    pc.ctl({"move", "400", "300"});
    pc.wait_idle();
    EXPECT_TRUE(pc.shows_part("Programm abgebrochen (Signal 11): C:\\SKAVO\\PROGS\\HALLO.EXE"))
        << pc.screen();
    for (int i = 0; i < 5; ++i) pc.wait_idle();
    EXPECT_TRUE(pc.shows_part("Weiter: Taste oder Klick")) << pc.screen();
    key("Enter");
    EXPECT_TRUE(is_desktop(desktop)) << pc.screen();
}

// A DOS program that fails leaves what it printed above the message.
TEST_F(UserPaths, ADosIconThatFailsLeavesItsOutputAboveTheMessage) {
    const std::string hallo_exe = pc.host_path('C', "SKAVO/PROGS/HALLO.EXE");
    std::filesystem::remove(hallo_exe);
    std::filesystem::copy_file(Scenario::test_program("fails.com"), hallo_exe);
    click(icon_x(hallo), icon_y(hallo));
    EXPECT_TRUE(within(20, [&] { return pc.shows_part("Weiter: Taste oder Klick"); }))
        << pc.screen();
    const std::vector<std::string> rows = pc.text();
    const auto said = std::find(rows.begin(), rows.end(), "Das ging schief");
    ASSERT_NE(said, rows.end()) << pc.screen();
    EXPECT_NE(std::find_if(
                  said, rows.end(),
                  [](const std::string& r) { return r.starts_with("Weiter: Taste oder Klick"); }),
              rows.end())
        << pc.screen();
    key("Enter");
    EXPECT_TRUE(is_desktop(desktop)) << pc.screen();
}

} // namespace
