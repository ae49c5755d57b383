#include "tests/shell/desktop_scenario.hpp"

#include "pc/whole_files.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using ::testing::StartsWith;

constexpr int wallpaper = 1;  // the fixture's wallpaper colour
constexpr int icon_fill = 12; // inside the fixture's icon outline
constexpr int saver_colour = 13;
constexpr int record_colour = 5;

int count_lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

class Desktop : public DesktopScenario {
  protected:
    void SetUp() override {
        install("basic");
        link_program("PROGS/RECORD.EXE", test_program_path("desk_record"));
        link_program("PROGS/FIXEXE", test_program_path("desk_record"));
        link_program("PROGS/QUICK.EXE", test_program_path("desk_quick"));
        link_program("SKAVO/bilds/saver/saver.exe", test_program_path("desk_saver"));
    }

    void boot_desktop() {
        boot();
        ASSERT_TRUE(is_running()) << error_output();
        start_screen = screen();
    }

    int records() { return count_lines(read_host_file("RECORD.TXT")); }

    int differing_pixels() {
        const std::vector<uint8_t> now = screen();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i) n += now[i] != start_screen[i];
        return n;
    }

    // A click on "Start": the menu stays open, its entries wait for a press.
    void open_menu() {
        move(20, 470);
        press(true, false);
        press(false, false);
    }

    std::vector<uint8_t> start_screen;
};

TEST_F(Desktop, DrawsWallpaperIconsAndTaskBar) {
    boot_desktop();
    // Icon 1 at (10, 10), 12 at (560, 10), 13 below icon 1 at (10, 60).
    for (auto [x, y] : {std::pair{10, 10}, {560, 10}, {10, 60}}) {
        EXPECT_EQ(pixel(x, y), 15) << x << "," << y; // the image's pen start
        EXPECT_EQ(pixel(x + 15, y + 15), icon_fill) << x << "," << y;
    }
    EXPECT_EQ(pixel(60, 75), wallpaper); // no icon 14
    EXPECT_EQ(pixel(45, 25), wallpaper);
    // The task bar covers the bottom rows from x 2 to 627, beside the wallpaper.
    for (int x : {2, 30, 54, 55, 300, 627}) EXPECT_NE(pixel(x, 470), wallpaper) << x;
    EXPECT_EQ(pixel(630, 470), wallpaper);
    int caption_pixels = 0; // "Ausfueren" in colour 0 inside its frame
    for (int y = 461; y < 475; ++y)
        for (int x = 548; x < 618; ++x) caption_pixels += pixel(x, y) == 0;
    EXPECT_GT(caption_pixels, 40);
    EXPECT_TRUE(is_pointer_shown());
    for (char digit : std::string("1234")) {
        const auto file = c_path(std::string("SKAVO/test.GR") + digit);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(std::filesystem::file_size(file), 38407u);
    }
}

TEST_F(Desktop, PlacesIcon96AndCutsLongerTables) {
    std::vector<std::string> images{"wall"}, commands, names;
    for (int i = 1; i <= 98; ++i) {
        images.push_back("box");
        commands.push_back("C:\\PROGS\\RECORD.EXE");
        names.push_back("Icon" + std::to_string(i));
    }
    write_text("SKAVO/system/system.sys", images);
    write_text("SKAVO/system/icon.sys", commands);
    write_text("SKAVO/system/icon.dat", names);
    boot_desktop();
    EXPECT_EQ(pixel(575, 375), icon_fill); // icon 96 at (560, 360)
    EXPECT_EQ(pixel(25, 425), wallpaper);  // no icon 97 below the grid
    EXPECT_NE(error_output().find("mehr als 96 Zeilen"), std::string::npos) << error_output();
    // Said on the screen too, once, until a key or a click.
    const std::vector<std::string> said{
        "C:\\SKAVO\\system\\icon.sys hat mehr als 96 Zeilen; der Rest wird nicht gelesen",
        "C:\\SKAVO\\system\\icon.dat hat mehr als 96 Zeilen; der Rest wird nicht gelesen",
        "Weiter: Taste oder Klick"};
    for (int row = 1; row <= 3; ++row)
        EXPECT_TRUE(text_row(row).starts_with(said[size_t(row - 1)])) << text_row(row);
    type_keys("x");
    const std::vector<uint8_t> desktop = screen();
    EXPECT_FALSE(text_row(1).starts_with("C:")) << text_row(1);
    EXPECT_EQ(pixel(25, 25), icon_fill);
    EXPECT_TRUE(is_pointer_shown());
    move(20, 20);
    press(true, false);
    press(false, false);
    EXPECT_EQ(records(), 1) << "the desktop goes on as before";
    EXPECT_EQ(screen(), desktop) << "the notice comes once";
}

// The desktop reads its tables again after every program: what would stop it
// at start-up keeps the tables and the picture it has instead, and says why
// until a key or a click.
TEST_F(Desktop, AFailedReReadKeepsTheDesktopAndSaysWhy) {
    write_text("SKAVO/system/icons/bunt", {"C14R5", "C16R3"});
    boot_desktop();
    struct Case {
        const char* file;
        std::vector<std::string> lines;
        const char* said;
        const char* where; // the picture's line, or ""
    };
    const std::string system = "SKAVO/system/system.sys", icons = "SKAVO/system/icon.sys";
    const std::vector<std::string> old_system = read_lines(system), old_icons = read_lines(icons);
    std::vector<std::string> missing = old_system, broken = old_system;
    missing[2] = "fehlt";
    broken[2] = "bunt";
    const Case cases[] = {
        {"system.sys", missing, "Datei nicht gefunden: C:\\SKAVO\\system\\icons\\fehlt",
         "Bild C:\\SKAVO\\system\\icons\\fehlt"},
        {"system.sys", broken, "Unzul", "Bild C:\\SKAVO\\system\\icons\\bunt, Zeile 2"},
        {"icon.sys", {}, "Eingabe nach Dateiende: C:\\SKAVO\\system\\icon.sys", ""},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        write_text("SKAVO/system/" + std::string(c.file), c.lines);
        click_left(20, 20); // icon 1 runs; the tables are read after it
        EXPECT_EQ(records(), ++runs);
        ASSERT_TRUE(is_running()) << error_output();
        EXPECT_TRUE(text_row(1).starts_with(c.said)) << text_row(1);
        int row = 2;
        if (*c.where) {
            EXPECT_TRUE(text_row(row).starts_with(c.where)) << text_row(row);
            ++row;
        }
        EXPECT_TRUE(text_row(row++).starts_with("Der Desktop bleibt, wie er war."));
        EXPECT_TRUE(text_row(row).starts_with("Weiter: Taste oder Klick")) << text_row(row);
        type_keys("x");
        EXPECT_EQ(screen(), start_screen);
        EXPECT_TRUE(is_pointer_shown());
        write_text(system, old_system);
        write_text(icons, old_icons);
    }
    // Mended, the next program comes back to the same desktop, and its icons run.
    click_left(20, 20);
    EXPECT_EQ(records(), ++runs);
    EXPECT_EQ(screen(), start_screen);
}

// A kill of the icon tool between its renames leaves icon.sys without its
// last icon and the other two tables with it; the desktop finishes the change
// before it reads them, so all three agree.
TEST_F(Desktop, FinishesAnInterruptedChangeOfTheIconTablesFirst) {
    std::vector<std::string> commands = read_lines("SKAVO/system/icon.sys");
    std::vector<std::string> names = read_lines("SKAVO/system/icon.dat");
    std::vector<std::string> images = read_lines("SKAVO/system/system.sys");
    ASSERT_EQ(commands.size(), 13u);
    commands.pop_back();
    names.pop_back();
    images.pop_back();
    auto crlf = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        return text;
    };
    const std::string names_file = c_path("SKAVO/system/icon.dat").string();
    const std::string old_names = read_host_file("SKAVO/system/icon.dat");
    std::filesystem::remove(names_file);
    std::filesystem::create_directories(names_file + "/inside"); // the renames stop here
    const pc::FileChangeResult r = pc::change_files(
        c_path("SKAVO/system").string(),
        {{"icon.sys", crlf(commands)}, {"icon.dat", crlf(names)}, {"system.sys", crlf(images)}});
    ASSERT_TRUE(r.is_made);
    std::filesystem::remove_all(names_file);
    std::ofstream(names_file, std::ios::binary) << old_names;

    boot_desktop();
    EXPECT_EQ(read_lines("SKAVO/system/icon.sys"), commands);
    EXPECT_EQ(read_lines("SKAVO/system/icon.dat"), names);
    EXPECT_EQ(read_lines("SKAVO/system/system.sys"), images);
    EXPECT_FALSE(std::filesystem::exists(c_path("SKAVO/system/.aenderung")));
    EXPECT_EQ(pixel(10 + 15, 60 + 15), wallpaper); // no icon 13
}

TEST_F(Desktop, NoInAnyCaseIsSilence) {
    link_program("SKAVO/play.exe", test_program_path("desk_record"));
    write_text("SKAVO/system/sound.dat", {"nO"});
    boot_desktop();
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(pixel(300, 300), wallpaper);
}

// The player runs after the snapshot and before the pointer comes up; what it
// leaves on the screen stays until something restores the desktop.
TEST_F(Desktop, StartUpSoundRunsAfterTheSnapshot) {
    link_program("SKAVO/play.exe", test_program_path("desk_record"));
    write_text("SKAVO/system/sound.dat", {"NO ", "ignored"});
    boot_desktop();
    EXPECT_EQ(read_host_file("RECORD.TXT"), "ran NO\r\n");
    EXPECT_EQ(pixel(300, 300), record_colour);
    EXPECT_TRUE(is_pointer_shown());
    open_menu();
    press(false, true);
    press(false, false);
    EXPECT_EQ(pixel(300, 300), wallpaper);
    EXPECT_EQ(pixel(25, 25), icon_fill);
}

TEST_F(Desktop, StartButtonOpensMenuAndRightButtonClosesIt) {
    boot_desktop();
    const int raised_corner = pixel(2, 457);
    move(20, 470);
    EXPECT_EQ(screen(), start_screen); // a move alone hits nothing
    press(true, false);
    EXPECT_NE(pixel(2, 457), raised_corner);
    // Three panels from y 434 upwards, 23 rows apart; nothing above them.
    for (int m = 1; m <= 3; ++m) {
        const int y = 435 - 23 * (m - 1);
        EXPECT_NE(pixel(60, y + 10), wallpaper) << m;
        EXPECT_EQ(pixel(130, y + 10), wallpaper) << m;
    }
    EXPECT_EQ(pixel(60, 380), wallpaper);
    press(false, true);
    press(false, false);
    EXPECT_EQ(screen(), start_screen);
    EXPECT_EQ(pixel(2, 457), raised_corner);
    EXPECT_TRUE(is_running());
}

TEST_F(Desktop, RowBetweenEntriesHitsNeither) {
    boot_desktop();
    open_menu();
    move(60, 434); // between entry 1 (435..456) and entry 2 (412..433)
    press(true, false);
    press(false, false);
    EXPECT_TRUE(is_running());
    EXPECT_EQ(records(), 0);
    move(60, 435);
    press(true, false);
    EXPECT_EQ(wait_exit(), 0);
}

TEST_F(Desktop, ShutDownLeavesThreeLinesAndTheSnapshots) {
    boot_desktop();
    open_menu();
    move(60, 445);
    press(true, false);
    ASSERT_EQ(wait_exit(), 0) << error_output();
    EXPECT_EQ(text_row(1), "Skavo Version 1.0 - ein Desktop der Skavo-Entwickler");
    EXPECT_EQ(text_row(2), "Bei Fragen zu dem Programm schicken sie bitte eine Mail an:");
    EXPECT_EQ(text_row(3), "skavo@example.org");
    EXPECT_EQ(text_row(4), "");
    EXPECT_EQ(pixel(320, 300), 0);
    EXPECT_FALSE(is_pointer_shown());
    EXPECT_TRUE(std::filesystem::exists(c_path("SKAVO/test.GR4")));
}

TEST_F(Desktop, MenuEntryRunsItsCommandAndIgnoredOneKeepsMenuOpen) {
    boot_desktop();
    open_menu();
    const std::vector<uint8_t> menu_screen = screen();
    move(60, 400); // entry 3: PROG.COM, ignored
    EXPECT_EQ(screen(), menu_screen);
    EXPECT_EQ(records(), 0);
    move(60, 420); // entry 2: RECORD.EXE
    press(true, false);
    EXPECT_EQ(records(), 1);
    press(false, false);
    EXPECT_EQ(screen(), start_screen);
    EXPECT_TRUE(is_pointer_shown());
}

TEST_F(Desktop, IconClickRunsProgramAndDesktopComesBack) {
    boot_desktop();
    move(20, 20);
    press(true, false);
    EXPECT_EQ(records(), 1) << error_output();
    press(false, false);
    EXPECT_EQ(screen(), start_screen);
    EXPECT_TRUE(is_pointer_shown());
    // Lower case, and a name ending in the three letters without a dot.
    click_left(270, 20);
    click_left(320, 20);
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(screen(), start_screen);
}

// A program over before the button comes up: the press that started it, still
// held when the desktop is back, starts nothing more.
TEST_F(Desktop, OnePressRunsAQuickProgramOnce) {
    write_text("SKAVO/system/icon.sys", {"C:\\PROGS\\QUICK.EXE"});
    boot_desktop();
    click_left(20, 20);
    EXPECT_EQ(records(), 1);
    move(25, 25);
    press(true, false);
    for (int pass = 0; pass < 20; ++pass) ASSERT_TRUE(wait_idle());
    move(26, 26); // held and moved over the icon
    EXPECT_EQ(records(), 2);
    press(false, false);
    click_left(20, 20);
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(screen(), start_screen);
}

TEST_F(Desktop, SlidingUpFromStartWithTheButtonHeldShutsNothingDown) {
    boot_desktop();
    move(20, 470);
    press(true, false);
    for (int y : {456, 445, 435, 420, 445}) move(60, y); // entry 1, entry 2, entry 1
    EXPECT_TRUE(is_running());
    EXPECT_EQ(records(), 0);
    press(false, false);
    press(true, false); // a press that began with the menu open
    EXPECT_EQ(wait_exit(), 0);
}

TEST_F(Desktop, LongNameBoxPutsBackEveryPixel) {
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i) names.push_back("Icon" + std::to_string(i));
    names[0] = names[11] = std::string(600, 'W'); // icons 1 and 12, at the left and right edge
    write_text("SKAVO/system/icon.dat", names);
    boot_desktop();
    for (auto [x, y] : {std::pair{20, 20}, {570, 20}}) {
        move(x, y);
        press(true, true);
        int yellow = 0; // up to the screen's edge, past the 187 pixels of the smallest box
        for (int ty = y + 17; ty < y + 33; ++ty)
            for (int tx = std::min(x + 201, 600); tx < 640; ++tx) yellow += pixel(tx, ty) == 14;
        EXPECT_GT(yellow, 100) << x;
        move(x + 1, y); // the box follows the pointer while both are held
        press(true, false);
        move(x + 2, y); // letting go of one button is no click of the other
        EXPECT_EQ(differing_pixels(), 0) << x;
        press(false, false);
        EXPECT_EQ(differing_pixels(), 0) << x;
    }
    EXPECT_EQ(records(), 0);
}

TEST_F(Desktop, LaunchesOfOtherNamesAreIgnored) {
    boot_desktop();
    // .COM, .EX, "RECORD.EXE /X", empty, a trailing blank, .BAT, no extension.
    for (int icon : {2, 3, 4, 5, 8, 9, 10}) {
        click_left(10 + 50 * (icon - 1) + 16, 26);
        EXPECT_EQ(records(), 0) << icon;
        EXPECT_EQ(screen(), start_screen) << icon;
    }
    click_left(26, 26);
    EXPECT_EQ(records(), 1);
}

TEST_F(Desktop, IconHitBoxIsStrict) {
    boot_desktop();
    for (auto [x, y] : {std::pair{10, 20}, {42, 20}, {20, 10}, {20, 42}}) {
        click_left(x, y);
        EXPECT_EQ(records(), 0) << x << "," << y;
    }
    click_left(11, 11);
    click_left(41, 41);
    EXPECT_EQ(records(), 2);
}

// Both task bar buttons take a press strictly inside their areas only;
// "Start" takes one up to x = 57, past its drawn button.
TEST_F(Desktop, TaskBarButtonsHitStrictlyInsideTheirAreas) {
    boot_desktop();
    for (auto [x, y] : {std::pair{3, 470},
                        {58, 470},
                        {20, 457},
                        {20, 479},
                        {545, 467},
                        {620, 467},
                        {580, 460},
                        {580, 475}}) {
        click_left(x, y);
        EXPECT_EQ(screen(), start_screen) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{57, 458}, {4, 478}}) {
        click_left(x, y);
        EXPECT_NE(pixel(60, 445), wallpaper) << "no menu at " << x << "," << y;
        press(false, true);
        press(false, false);
        EXPECT_EQ(screen(), start_screen);
    }
    for (auto [x, y] : {std::pair{546, 461}, {619, 474}}) {
        click_left(x, y);
        EXPECT_EQ(pixel(300, 135), 1) << "no dialog at " << x << "," << y;
        click_left(370, 210); // "ESC"
        EXPECT_EQ(screen(), start_screen);
    }
    EXPECT_TRUE(is_running());
}

// A tap (pressed and let go before the desktop reads the mouse, as a touchpad
// or xdotool click gives it) on "Start" opens the menu, as one on an icon runs it.
TEST_F(Desktop, ATapOnStartOpensTheMenu) {
    boot_desktop();
    for (auto [x, y] : {std::pair{20, 470}, {57, 458}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        tap(x, y, 1);
        EXPECT_NE(pixel(60, 445), wallpaper) << "no menu";
        tap(60, 420, 1); // entry 2 takes a tap too
        EXPECT_EQ(records(), 1);
        EXPECT_EQ(screen(), start_screen);
        std::filesystem::remove(c_path("RECORD.TXT"));
    }
    tap(58, 470, 1); // beside it
    EXPECT_EQ(screen(), start_screen);
    EXPECT_TRUE(is_running());
}

TEST_F(Desktop, DragOntoTheStartButtonOpensTheMenu) {
    boot_desktop();
    move(300, 300);
    press(true, false);
    EXPECT_EQ(screen(), start_screen);
    move(20, 470);
    EXPECT_NE(pixel(60, 445), wallpaper); // entry 1's panel
    press(false, true);
    press(false, false);
    EXPECT_EQ(screen(), start_screen);
}

TEST_F(Desktop, AusfuerenActsOnTheReleaseWhereverThePointerIs) {
    boot_desktop();
    move(580, 467);
    press(true, false);
    EXPECT_EQ(pixel(545, 460), 0); // pressed: black top and left, white bottom and right
    EXPECT_EQ(pixel(620, 475), 15);
    EXPECT_TRUE(is_pointer_shown());
    move(300, 100);
    EXPECT_EQ(pixel(545, 460), 0); // still held
    press(false, false);
    EXPECT_EQ(pixel(300, 135), 1);  // the dialog's title strip
    EXPECT_EQ(pixel(545, 460), 15); // raised again
    EXPECT_TRUE(is_pointer_shown());
    click_left(370, 210); // "ESC"
    EXPECT_EQ(differing_pixels(), 0);
    EXPECT_TRUE(is_pointer_shown());
    EXPECT_TRUE(is_running());
}

TEST_F(Desktop, BasProgramTakesTheShellsPlace) {
    link_program("PROGS/SPIEL.BAS", test_program_path("desk_record"));
    write_text("SKAVO/system/icon.sys", {"C:\\PROGS\\spiel.bas"});
    boot_desktop();
    move(20, 20);
    press(true, false);
    press(false, false);
    ASSERT_EQ(wait_exit(), 0) << error_output();
    EXPECT_EQ(read_host_file("RECORD.TXT"), "ran\r\n");
    // The shell did not come back: the program's screen stays, the pointer hidden.
    EXPECT_EQ(pixel(300, 300), record_colour);
    EXPECT_FALSE(is_pointer_shown());
}

TEST_F(Desktop, BothButtonsShowTheNameUntilThePointerMoves) {
    boot_desktop();
    for (auto [x, y] : {std::pair{20, 20}, {570, 20}}) {
        move(x, y);
        press(true, true);
        int yellow = 0;
        for (int ty = y + 17; ty < y + 33; ++ty)
            for (int tx = x + 17; tx < std::min(x + 60, 640); ++tx) yellow += pixel(tx, ty) == 14;
        EXPECT_GT(yellow, 10) << x;
        press(false, false); // the buttons do not matter, only a move
        EXPECT_NE(screen(), start_screen) << x;
        move(x + 1, y);
        EXPECT_EQ(screen(), start_screen) << x;
    }
    EXPECT_EQ(records(), 0);
}

TEST_F(Desktop, SaverStartsAfterIdleTimeAndDesktopComesBack) {
    boot_desktop();
    move(300, 200);
    tick(1091); // 60 s are 1092 ticks
    EXPECT_EQ(read_host_file("SAVER.TXT"), "");
    tick(1);
    EXPECT_EQ(read_host_file("SAVER.TXT"), "saver\r\n");
    EXPECT_EQ(pixel(300, 100), saver_colour);
    move(301, 200);
    EXPECT_EQ(screen(), start_screen);
    EXPECT_TRUE(is_pointer_shown());
    // Inside the saver the countdown stood still; a new pass waits the full time.
    tick(1091);
    EXPECT_EQ(count_lines(read_host_file("SAVER.TXT")), 1);
}

TEST_F(Desktop, SaverSettingsAreReadAgainAtEveryPass) {
    link_program("SKAVO/bilds/other/other.exe", test_program_path("desk_record"));
    boot_desktop();
    write_text("SKAVO/system/bilds.sys", {"2", "other"});
    move(300, 200);
    tick(36); // 2 s are 36 ticks
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(read_host_file("SAVER.TXT"), "");
    EXPECT_EQ(screen(), start_screen);
}

TEST_F(Desktop, SaverDoesNotRunWhileTheMenuIsOpen) {
    boot_desktop();
    open_menu();
    tick(3000);
    EXPECT_EQ(read_host_file("SAVER.TXT"), "");
    press(false, true);
    press(false, false);
    tick(1092);
    EXPECT_EQ(read_host_file("SAVER.TXT"), "saver\r\n");
    move(30, 300);
    EXPECT_EQ(screen(), start_screen);
}

TEST_F(Desktop, LimitsEntryCountTo19) {
    std::vector<std::string> menu{"25"};
    for (int m = 1; m <= 25; ++m) menu.push_back("Eintrag " + std::to_string(m));
    menu.push_back("[PROG]");
    write_text("SKAVO/system/start.sys", menu);
    boot_desktop();
    open_menu();
    EXPECT_NE(pixel(60, 30), wallpaper); // entry 19 at y 20..42
    EXPECT_EQ(pixel(60, 5), wallpaper);
    EXPECT_NE(error_output().find("gezeigt werden 19"), std::string::npos) << error_output();
    EXPECT_TRUE(is_running());
}

// An icon or a menu entry with a line longer than the interpreter takes is
// refused with a notice, as the run dialog refuses one: the desktop goes on.
TEST_F(Desktop, CommandTooLongForTheInterpreterIsNotRunAndTheDesktopGoesOn) {
    const std::string too_long = "C:\\PROGS\\" + std::string(114, 'X') + ".EXE"; // 127
    std::vector<std::string> icons = read_lines("SKAVO/system/icon.sys");
    icons[0] = too_long;
    write_text("SKAVO/system/icon.sys", icons);
    write_text("SKAVO/system/start.sys",
               {"2", "Ende", "Lang", "[PROG]", "C:\\PROGS\\" + std::string(114, 'Y') + ".EXE"});
    boot_desktop();
    const std::pair<const char*, std::function<void()>> choices[] = {
        {"icon 1", [&] { click_left(26, 26); }},
        {"menu entry 2",
         [&] {
             open_menu();
             click_left(60, 420);
         }},
    };
    for (const auto& [what, choose] : choices) {
        SCOPED_TRACE(what);
        choose();
        ASSERT_TRUE(is_running()) << error_output();
        EXPECT_THAT(text_row(1),
                    StartsWith("Befehl zu lang: 127 Zeichen, hoechstens 124. Nicht ausgefuehrt."));
        type_keys("\r");
        EXPECT_EQ(screen(), start_screen);
    }
    click_left(526, 26); // icon 11 runs as before
    EXPECT_EQ(records(), 1);
    EXPECT_TRUE(is_running());
}

struct StartFailure {
    const char* name;
    const char* file; // relative to C:, rewritten or removed
    std::vector<std::string> lines;
    bool is_removed;
    const char* message;
};

void PrintTo(const StartFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class DesktopStartFailure : public DesktopScenario,
                            public ::testing::WithParamInterface<StartFailure> {};

TEST_P(DesktopStartFailure, StopsWithItsMessage) {
    const StartFailure& failure = GetParam();
    install("basic");
    if (failure.is_removed)
        std::filesystem::remove(c_path(failure.file));
    else
        write_text(failure.file, failure.lines);
    boot();
    const auto status = wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    std::string grid;
    for (int row = 1; row <= 30; ++row) grid += text_row(row) + "\n";
    EXPECT_NE(grid.find(failure.message), std::string::npos) << grid;
}

INSTANTIATE_TEST_SUITE_P(
    , DesktopStartFailure,
    ::testing::Values(
        StartFailure{"NoBootstrapFile", "vodoro.txt", {}, true, "Datei nicht gefunden"},
        StartFailure{
            "NoTrailingBackslash", "vodoro.txt", {"C:\\SKAVO"}, false, "Pfad nicht gefunden"},
        StartFailure{
            "MissingDirectory", "vodoro.txt", {"C:\\NIRGENDS\\"}, false, "Pfad nicht gefunden"},
        StartFailure{"EmptyIconList", "SKAVO/system/icon.sys", {}, false, "Eingabe nach Dateiende"},
        StartFailure{
            "MissingIconImage", "SKAVO/system/icons/box", {}, true, "Datei nicht gefunden"},
        // Icon 1 without an image name: the path names the icons' directory.
        StartFailure{"ShortImageList",
                     "SKAVO/system/system.sys",
                     {"wall"},
                     false,
                     "Pfad-/Datei-Zugriffsfehler"},
        StartFailure{"MissingWallpaper", "SKAVO/bitmaps/wall", {}, true, "Datei nicht gefunden"},
        // Which picture, and where in it: Q is no letter of the macro language.
        StartFailure{"BadIconPicture",
                     "SKAVO/system/icons/box",
                     {"R5", "Q7"},
                     false,
                     "Funktionsaufruf\nBild C:\\SKAVO\\system\\icons\\box, Zeile 2\n"},
        StartFailure{"NoSoundFile", "SKAVO/system/sound.dat", {}, true, "Datei nicht gefunden"},
        // The saver settings are read at the first pass of the main loop.
        StartFailure{"NoSaverSettings", "SKAVO/system/bilds.sys", {}, true, "Datei nicht gefunden"},
        StartFailure{"OneLineOfSaverSettings",
                     "SKAVO/system/bilds.sys",
                     {"60"},
                     false,
                     "Eingabe nach Dateiende"},
        StartFailure{"ZeroSaverInterval",
                     "SKAVO/system/bilds.sys",
                     {"0", "saver"},
                     false,
                     "Funktionsaufruf"},
        StartFailure{"EmptySaverInterval",
                     "SKAVO/system/bilds.sys",
                     {"", "saver"},
                     false,
                     "Funktionsaufruf"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
