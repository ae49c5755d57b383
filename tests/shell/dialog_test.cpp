// The icon menu, the rename and run dialogs and their line editor, driven as
// a user would. A stand-in interpreter notes every command line exactly as
// the shell gave it, then the real one carries it out.
#include "tests/shell/desktop_scenario.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::StartsWith;

constexpr int wallpaper = 1;

class Dialogs : public DesktopScenario {
  protected:
    void SetUp() override {
        install("basic");
        std::vector<std::string> commands(12, "C:\\PROGS\\QUICK.EXE");
        write_text("SKAVO/system/icon.sys", commands);
        link_program("PROGS/QUICK.EXE", test_program_path("desk_quick"));
        link_program("SKAVO/icon.exe", test_program_path("desk_quick"));
        link_program("COMMAND.COM", test_program_path("desk_interpreter"));
        link_program("REAL.COM", program_path("command"));
    }

    void boot_desktop(const std::string& shell = "deskmain") {
        boot(shell);
        ASSERT_TRUE(is_running()) << error_output();
        start_screen = screen();
    }

    std::vector<std::string> commands() { return read_lines("COMMANDS.TXT"); }
    std::vector<std::string> records() { return read_lines("RECORD.TXT"); }

    int differing_pixels() {
        const std::vector<uint8_t> now = screen();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i) n += now[i] != start_screen[i];
        return n;
    }
    void expect_desktop_back() {
        EXPECT_EQ(differing_pixels(), 0);
        EXPECT_TRUE(is_pointer_shown());
    }

    void click_right(int x, int y) {
        move(x, y);
        press(false, true);
        press(false, false);
    }
    // Right click on icon 1, then "Umbennen".
    void open_rename_dialog() {
        click_right(20, 20);
        click_left(40, 50);
    }
    void open_run_dialog() { click_left(580, 467); }

    std::vector<uint8_t> field_pixels(int x1, int x2) {
        std::vector<uint8_t> pixels;
        for (int y = 159; y <= 178; ++y)
            for (int x = x1; x <= x2; ++x) pixels.push_back(static_cast<uint8_t>(pixel(x, y)));
        return pixels;
    }

    // Keys as the keyboard gives them, each taken before the next.
    void type_keys(const std::vector<pc::Key>& keys) {
        for (const pc::Key k : keys) key(k.character, k.scan_code);
    }
    using DesktopScenario::type_keys;

    std::vector<uint8_t> start_screen;
};

constexpr pc::Key esc{27, 0x01};
std::vector<pc::Key> plain(std::string_view text) {
    std::vector<pc::Key> typed;
    for (const char c : text) typed.push_back({uint8_t(c), 0});
    return typed;
}
std::vector<pc::Key> operator+(std::vector<pc::Key> a, pc::Key b) {
    a.push_back(b);
    return a;
}

TEST_F(Dialogs, IconMenuOpensAtThePointerAndRemovesThroughTheTool) {
    boot_desktop();
    move(120, 20); // icon 3
    press(false, true);
    // Two panels of width 80 from the pointer down, 23 rows apart.
    EXPECT_EQ(pixel(119, 19), 15); // the first panel's top left bevel
    EXPECT_EQ(pixel(201, 41), 0);  // its bottom right bevel
    EXPECT_EQ(pixel(160, 30), 7);  // its face
    EXPECT_EQ(pixel(119, 42), 15); // the second panel's top left bevel
    EXPECT_EQ(pixel(201, 64), 0);  // its bottom right bevel
    EXPECT_EQ(pixel(205, 30), wallpaper);
    EXPECT_TRUE(is_pointer_shown());
    press(false, false);
    click_left(150, 30);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\SKAVO\\icon.exe 001 12"});
    EXPECT_EQ(records(), std::vector<std::string>{"ran 001 12"});
    expect_desktop_back();
}

// "Entfernen" lies over the icon that opened the menu: the press that chose
// it, still held when the tool has ended, launches no icon.
TEST_F(Dialogs, PressHeldOnEntfernenRunsOnlyTheTool) {
    boot_desktop();
    click_right(20, 20);
    move(30, 30);
    press(true, false);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(wait_idle());
    press(false, false);
    EXPECT_EQ(records(), std::vector<std::string>{"ran 001 12"});
    expect_desktop_back();
    click_left(30, 30); // a new click does launch it
    EXPECT_EQ(records().size(), 2u);
}

// The hit areas sit one pixel right of and below the panels.
TEST_F(Dialogs, IconMenuEntriesHitOnePixelRightOfAndBelowTheirPanels) {
    boot_desktop();
    const int mx = 120, my = 20;
    click_right(mx, my);
    for (auto [x, y] : {std::pair{mx, my + 10},
                        {mx + 40, my},
                        {mx + 40, my + 22},
                        {mx + 40, my + 23},
                        {mx + 82, my + 10},
                        {mx, my + 30},
                        {mx + 40, my + 45}})
        click_left(x, y);
    EXPECT_TRUE(commands().empty()) << commands().size();
    EXPECT_NE(differing_pixels(), 0); // still open
    click_left(mx + 81, my + 10);     // the right bevel of "Entfernen"
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\SKAVO\\icon.exe 001 12"});
    expect_desktop_back();
    click_right(mx, my);
    click_left(mx + 1, my + 44); // the bottom bevel of "Umbennen": the dialog
    EXPECT_EQ(pixel(300, 135), 1) << "no title strip";
    click_left(370, 210); // "ESC"
    expect_desktop_back();
    EXPECT_EQ(commands().size(), 1u);
}

TEST_F(Dialogs, HeldRightButtonDoesNotCloseTheMenu) {
    boot_desktop();
    move(20, 20);
    press(false, true);
    const std::vector<uint8_t> menu = screen();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(wait_idle());
    move(300, 300); // the same right press, dragged away
    EXPECT_EQ(screen(), menu);
    press(false, false);
    EXPECT_EQ(screen(), menu);
    press(false, true); // a new press anywhere closes it
    expect_desktop_back();
    press(false, false);
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(records().empty());
}

// While the menu is open a left click beside its entries runs nothing, on an
// icon neither. The right button closes it; over an icon it opens that
// icon's menu at the pointer, whether the click is held or a tap (pressed
// and let go before the desktop reads the mouse).
TEST_F(Dialogs, RightClickAgainOverAnIconMovesTheMenuThereAndBesideThemClosesIt) {
    boot_desktop();
    const std::pair<const char*, std::function<void(int, int)>> clicks[] = {
        {"held", [&](int x, int y) { click_right(x, y); }},
        {"a tap", [&](int x, int y) { tap(x, y, 2); }},
    };
    const auto is_menu_at = [&](int x, int y) {
        return pixel(x - 1, y - 1) == 15 && pixel(x + 81, y + 21) == 0 &&
               pixel(x + 40, y + 10) == 7;
    };
    for (const auto& [how, right_click] : clicks) {
        SCOPED_TRACE(how);
        right_click(20, 20);
        ASSERT_TRUE(is_menu_at(20, 20));
        click_left(126, 26); // icon 3
        click_left(15, 15);  // icon 1, beside the menu
        EXPECT_TRUE(records().empty());
        EXPECT_TRUE(is_menu_at(20, 20)) << "a left click closed it";
        right_click(24, 24); // icon 1 again
        EXPECT_TRUE(is_menu_at(24, 24));
        right_click(126, 30); // icon 3
        EXPECT_TRUE(is_menu_at(126, 30));
        right_click(300, 300); // beside the icons
        expect_desktop_back();
    }
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(is_running());
}

struct RenameCase {
    const char* keys;
    std::optional<std::string> command; // none: nothing runs
};

TEST_F(Dialogs, RenameRunsTheToolWithTheNewName) {
    const RenameCase cases[] = {
        {"NEU\r", "C:\\SKAVO\\icon.exe 002 12 NEU"},
        {"\r", "C:\\SKAVO\\icon.exe 002 12 "}, // the blank before the empty name stays
        {"ABCDEFGHI", "C:\\SKAVO\\icon.exe 002 12 ABCDEFGHI"}, // nine end it by themselves
        {"a>b\r", std::nullopt},
        {"x|y\r", std::nullopt},
        {"<\r", std::nullopt},
    };
    boot_desktop();
    size_t expected_runs = 0;
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.keys);
        open_rename_dialog();
        click_left(300, 168);
        EXPECT_FALSE(is_pointer_shown()); // editing
        type_keys(c.keys);
        EXPECT_TRUE(is_pointer_shown()); // editing has ended
        click_left(215, 210);            // "Ok"
        if (c.command) ++expected_runs;
        ASSERT_EQ(commands().size(), expected_runs);
        if (c.command) {
            EXPECT_EQ(commands().back(), *c.command);
        }
        expect_desktop_back();
    }
}

// Esc in the field does what "ESC" does: the dialog closes and nothing runs.
TEST_F(Dialogs, EscInTheFieldClosesTheDialog) {
    boot_desktop();
    open_rename_dialog();
    click_left(300, 168);
    type_keys(plain("AB") + esc);
    EXPECT_TRUE(is_pointer_shown()); // editing has ended
    expect_desktop_back();

    open_run_dialog();
    click_left(300, 168);
    type_keys(plain("C:\\PROGS\\QUICK.EXE") + esc);
    expect_desktop_back();
    EXPECT_TRUE(commands().empty());
}

TEST_F(Dialogs, KeysLeftOverFromAFullFieldAreDropped) {
    boot_desktop();
    open_rename_dialog();
    click_left(300, 168);
    type_at_once("Taschenrechner"); // all at once: nine are taken, five wait
    click_left(370, 210);           // "ESC"
    open_run_dialog();
    click_left(300, 168);
    type_keys("C:\\PROGS\\QUICK.EXE\r");
    click_left(215, 210);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\PROGS\\QUICK.EXE"});
    expect_desktop_back();
}

TEST_F(Dialogs, TypedThroughTheRemoteControlADoubledLetterArrivesWhole) {
    boot_desktop();
    open_rename_dialog();
    click_left(300, 168);
    const std::string ctl =
        program_path("skavo").string() + " ctl --machine " + machine_path().string() + " type Anna";
    ASSERT_EQ(std::system(ctl.c_str()), 0);
    type_keys("\r");
    click_left(215, 210);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\SKAVO\\icon.exe 002 12 Anna"});
    expect_desktop_back();

    open_run_dialog(); // a held key's worth of one letter
    click_left(300, 168);
    const std::string run = program_path("skavo").string() + " ctl --machine " +
                            machine_path().string() + " type " + std::string(40, 'x');
    ASSERT_EQ(std::system(run.c_str()), 0);
    type_keys("\r");
    click_left(215, 210);
    EXPECT_EQ(commands().back(), std::string(40, 'x'));
}

TEST_F(Dialogs, RenameDialogWaitsForTheButtonThatChoseItToComeUp) {
    // Icon 41 at (210, 160): "Umbennen" opens below it, over the dialog's "Ok".
    std::vector<std::string> commands(41, "C:\\PROGS\\QUICK.EXE"), images{"wall"};
    for (int i = 1; i <= 41; ++i) images.push_back("box");
    write_text("SKAVO/system/icon.sys", commands);
    write_text("SKAVO/system/system.sys", images);
    boot_desktop();
    click_right(212, 176);
    move(220, 210);
    press(true, false); // "Umbennen", held on where "Ok" appears
    EXPECT_EQ(pixel(300, 135), 1) << "no dialog";
    EXPECT_EQ(pixel(189, 199), 15) << "Ok pressed by the held button";
    press(false, false);
    EXPECT_EQ(pixel(189, 199), 15);
    EXPECT_TRUE(this->commands().empty());
    click_left(370, 210); // "ESC"
    expect_desktop_back();
    EXPECT_TRUE(this->commands().empty());
}

TEST_F(Dialogs, PressedButtonFiresWhereverItComesUp) {
    boot_desktop();
    open_rename_dialog();
    move(215, 210);
    press(true, false);
    EXPECT_EQ(pixel(189, 199), 0); // pressed
    move(370, 210);                // onto "ESC"
    press(false, false);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\SKAVO\\icon.exe 002 12 "});
    expect_desktop_back();

    open_run_dialog();
    move(370, 210);
    press(true, false);
    EXPECT_EQ(pixel(347, 199), 0);
    move(215, 210); // onto "Ok"
    press(false, false);
    EXPECT_EQ(commands().size(), 1u);
    expect_desktop_back();
}

TEST_F(Dialogs, LowestButtonRowPressesInRenameButNotInRun) {
    boot_desktop();
    open_rename_dialog();
    click_left(215, 221);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\SKAVO\\icon.exe 002 12 "});
    expect_desktop_back();

    open_run_dialog();
    move(215, 221);
    press(true, false);
    EXPECT_EQ(pixel(189, 199), 15); // raised
    press(false, false);
    move(370, 221);
    press(true, false);
    EXPECT_EQ(pixel(347, 199), 15);
    press(false, false);
    EXPECT_EQ(commands().size(), 1u);
    click_left(370, 220); // "ESC"
    expect_desktop_back();
}

// The fields take a press strictly inside their sunken edge; "ESC" one on
// its left edge too.
TEST_F(Dialogs, FieldsHitInsideTheirEdgesAndEscOnItsLeftEdge) {
    boot_desktop();
    open_rename_dialog();
    for (auto [x, y] : {std::pair{269, 168}, {411, 168}, {300, 159}, {300, 178}, {346, 210}}) {
        click_left(x, y);
        EXPECT_TRUE(is_pointer_shown()) << "editing after a click at " << x << "," << y;
        EXPECT_NE(differing_pixels(), 0) << "closed by a click at " << x << "," << y;
    }
    click_left(270, 160);
    EXPECT_FALSE(is_pointer_shown()); // editing
    type_keys("\r");
    click_left(347, 200); // "ESC"
    expect_desktop_back();

    open_run_dialog();
    for (auto [x, y] : {std::pair{219, 168}, {346, 210}}) {
        click_left(x, y);
        EXPECT_TRUE(is_pointer_shown()) << "editing after a click at " << x << "," << y;
    }
    click_left(410, 177);
    EXPECT_FALSE(is_pointer_shown());
    type_keys("\r");
    click_left(347, 220); // "ESC"
    expect_desktop_back();
    EXPECT_TRUE(commands().empty());
}

TEST_F(Dialogs, RunDialogShowsTheLast24OfALongCommandAndRunsAllOfIt) {
    const std::string typed = "abcdefghijklmnopqrstuvwxyz1234"; // 30 keys
    boot_desktop();
    open_run_dialog();
    click_left(300, 168);
    type_keys(typed);
    const std::vector<uint8_t> scrolled = field_pixels(219, 411);
    EXPECT_GT(std::count(scrolled.begin(), scrolled.end(), 0), 100) << "no text in the field";
    type_keys("\r");
    click_left(215, 210);
    EXPECT_EQ(commands(), std::vector<std::string>{typed});
    EXPECT_THAT(text_row(1), StartsWith("Befehl oder Dateiname nicht gefunden"));
    click_left(300, 300); // the interpreter's word stays until a click
    expect_desktop_back();

    // Letters 7 to 30 typed into an empty field look the same.
    open_run_dialog();
    click_left(300, 168);
    type_keys(typed.substr(6));
    EXPECT_EQ(field_pixels(219, 411), scrolled);
    type_keys("\r");
    click_left(370, 210);
    expect_desktop_back();
}

TEST_F(Dialogs, RunDialogPassesACommandWithArgumentsUnchanged) {
    boot_desktop();
    open_run_dialog();
    click_left(300, 168);
    type_keys("C:\\PROGS\\QUICK.EXE eins  zwei /X\r");
    click_left(215, 210);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\PROGS\\QUICK.EXE eins  zwei /X"});
    EXPECT_EQ(records(), std::vector<std::string>{"ran eins zwei /X"});
    expect_desktop_back();
    // The next opening starts empty: "Ok" at once runs the interpreter itself.
    open_run_dialog();
    click_left(215, 210);
    EXPECT_EQ(commands().back(), "");
    type_keys("EXIT\r");
    expect_desktop_back();
}

TEST_F(Dialogs, CommandLongerThanTheInterpreterTakesIsNotRun) {
    boot_desktop();
    open_run_dialog();
    click_left(300, 168);
    type_keys("C:\\PROGS\\QUICK.EXE " + std::string(106, 'x') + "\r"); // 125 characters
    click_left(215, 210);
    EXPECT_TRUE(commands().empty());
    EXPECT_THAT(text_row(1),
                StartsWith("Befehl zu lang: 125 Zeichen, hoechstens 124. Nicht ausgefuehrt."));
    EXPECT_THAT(text_row(2), StartsWith("Weiter: Taste oder Klick"));
    EXPECT_NE(differing_pixels(), 0); // until a key
    type_keys("\r");
    expect_desktop_back();
    EXPECT_TRUE(is_running());
    EXPECT_NE(error_output().find("125 Zeichen"), std::string::npos) << error_output();
    open_run_dialog(); // and it goes on
    click_left(300, 168);
    type_keys("C:\\PROGS\\QUICK.EXE " + std::string(105, 'x') + "\r");
    click_left(215, 210);
    EXPECT_EQ(commands().size(), 1u);
    expect_desktop_back();
}

// The right button opens the menu a moment before the left comes down: with
// the pointer unmoved, the two together show the name.
TEST_F(Dialogs, BothButtonsTogetherOverTheMenuShowTheName) {
    boot_desktop();
    move(20, 20);
    press(false, true);
    press(true, true);
    int yellow = 0;
    for (int y = 37; y < 53; ++y)
        for (int x = 37; x < 80; ++x) yellow += pixel(x, y) == 14;
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(pixel(100, 30), wallpaper) << "the menu is still there";
    move(21, 20);
    press(false, true);
    move(22, 20);
    press(false, false);
    expect_desktop_back();
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(commands().empty());
}

} // namespace
