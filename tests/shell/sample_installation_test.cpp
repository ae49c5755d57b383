// The sample installation booted by the real launcher and driven by its remote
// control, as a new user meets it: every icon and start-menu entry runs its
// program and the desktop comes back, the name box, the saver, the shutdown.
// After a deliberate change of the sample, write the kept picture anew with
//   SKAVO_UPDATE_REFERENCE=1 build/bin/test-desktop --gtest_filter='SampleInstallation.*'
#include "pc/clock.hpp"
#include "pc/frame.hpp"
#include "pc/machine.hpp"
#include "pc/video.hpp"
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The path points into the source tree named at build time, so an update run replaces the kept
// picture there and not a copy in the build directory.
const fs::path reference = fs::path(SKAVO_SOURCE_DIR) / "tests/data/desktop/sample-desktop.png";

// Cuts the palette entry down to its low 24 bits, so that it compares equal to the red, green and
// blue bytes read_png puts together.
uint32_t rgb_of(int colour) {
    return pc::kVgaPalette[colour] & 0xFFFFFF;
}

// Stores the colour indices as they are, with a palette of 16 entries at three bytes each, red
// first. It returns void because ASSERT_TRUE needs that; a failed write ends only this function,
// and the calling test goes on.
void write_png(const fs::path& path, const std::vector<uint8_t>& colours) {
    std::vector<uint8_t> palette;
    for (int c = 0; c < 16; ++c)
        for (int shift : {16, 8, 0}) palette.push_back(uint8_t(rgb_of(c) >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = pc::kScreenWidth;
    image.height = pc::kScreenHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    // The row stride of 0 means rows without padding, so the vector must hold exactly one byte for
    // each pixel, row after row.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, colours.data(), 0, palette.data()))
        << image.message;
}

// One colour index per pixel (255 for a colour not in the palette); empty
// when the file can't be read.
std::vector<uint8_t> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set only after the header has been read, since that step fills in the format of the file
    // itself. Asking for plain RGB makes libpng resolve the colour map, and the buffer size on the
    // next line depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A picture of another size is treated like an unreadable one, so callers can index a
    // non-empty result by the screen's width and height.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) ||
        image.width != pc::kScreenWidth || image.height != pc::kScreenHeight)
        return {};
    std::vector<uint8_t> colours;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const uint32_t value = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
        uint8_t index = 255;
        // Turns the RGB value back into a palette index, so that tests can name colours by number,
        // such as 14 for the yellow name.
        for (uint8_t c = 0; c < 16; ++c)
            if (rgb_of(c) == value) index = c;
        colours.push_back(index);
    }
    return colours;
}

// Counts the pixels that differ. Pictures of unequal size count as wholly different: an empty one
// against a full one gives the full size. Two empty ones count as equal, which is why SetUp
// insists on a desktop picture that isn't empty.
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// How a sample program shows itself, and how the user ends it.
struct Program {
    const char* name;
    // Looked at only when text is null. An entry with neither fails loudly: the -1 values wrap to
    // a huge index, and at() throws.
    int x = -1, y = -1, colour = -1; // a pixel only it paints so
    const char* text = nullptr;      // or a text it prints
    const char* keys = "Esc";        // ctl key names; "" for typed text
    const char* typed = nullptr;
    bool ends_by_moving = false;
};

// The order is that of the icons on the desktop: the place in this list gives the click position.
// The names are also the keys by which the start menu test finds its programs.
const std::vector<Program> icon_programs{
    {.name = "DOS-Eingabe", .text = "Mit EXIT geht es zurueck", .keys = "", .typed = "EXIT\n"},
    {.name = "Malen", .x = 90, .y = 460, .colour = 2},
    {.name = "Uhr", .x = 20, .y = 20, .colour = 1},
    {.name = "Hallo", .x = 180, .y = 200, .colour = 7},
    {.name = "Liesmich", .text = "-- weiter: Taste oder Klick --", .keys = "Esc Esc"},
    {.name = "Rechner", .x = 20, .y = 20, .colour = 3},
    {.name = "Wuerfel", .x = 20, .y = 20, .colour = 2},
    {.name = "Makrosprache", .x = 130, .y = 140, .colour = 14},
    {.name = "Farben", .x = 20, .y = 20, .colour = 7},
    {.name = "Zeichensatz", .text = "Der Zeichensatz (Codeseite 437)"},
    {.name = "Bildschirmschoner", .x = 2, .y = 2, .colour = 0, .ends_by_moving = true},
    {.name = "Muster", .text = "Klick: neues Muster"},
};

// The reference stays valid because the list is constant and lives as long as the test program. An
// unknown name throws, which fails the test that asked for it.
const Program& program_named(std::string_view name) {
    for (const Program& p : icon_programs)
        if (p.name == name) return p;
    throw std::invalid_argument(std::string(name));
}

// Each test boots a machine of its own and keeps the first picture of the desktop. Whatever a test
// starts, it ends by comparing a new picture with that one, so the tests don't depend on each
// other's order.
class SampleInstallation : public ::testing::Test {
  protected:
    void SetUp() override {
        // The launcher seeds its own C: from the sample; C:\AUTOEXEC.BAT starts the desktop.
        ASSERT_TRUE(pc.boot());
        desktop = shot();
        ASSERT_FALSE(desktop.empty());
    }

    // The picture goes beside the host directory of C:, not into it, so it adds no file to the
    // drive under test. Each shot overwrites the one before.
    std::vector<uint8_t> shot() const {
        const std::string file = pc.host_path('C') + "/../shot.png";
        const Scenario::Result r = pc.ctl({"shot", file});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(file);
    }

    bool is_pointer_shown() const { return pc.ctl({"pointer"}).out.ends_with("shown\n"); }

    // Parks the pointer away from the icons and waits for the screen to settle before comparing.
    // The checks are EXPECTs, so a loop over several programs goes on after one has failed.
    void expect_desktop_back() {
        pc.ctl({"move", "300", "300"});
        pc.wait_idle();
        EXPECT_EQ(differing(shot(), desktop), 0u) << "the desktop did not come back";
        EXPECT_TRUE(is_pointer_shown());
    }

    // Started by a click at (x, y); it shows itself, is ended, and the
    // desktop is as it was.
    void run_program_at(int x, int y, const Program& p) {
        SCOPED_TRACE(p.name);
        pc.click(x, y);
        pc.wait_idle();
        const std::vector<uint8_t> running = shot();
        // Opening a small panel is not enough to pass: the name box, for instance, covers only 24
        // by 16 pixels.
        EXPECT_GT(differing(running, desktop), 100000u) << "no program took the screen";
        if (p.text)
            EXPECT_TRUE(pc.shows_part(p.text)) << pc.screen();
        else
            EXPECT_EQ(running.at(size_t(p.y) * pc::kScreenWidth + size_t(p.x)), p.colour);
        if (p.typed) pc.type(p.typed);
        // Sends the key names one by one and waits after each, so the program has dealt with one
        // before the next comes. "Esc Esc" is cut at the blank into "Esc" and a rest of "Esc",
        // whose missing blank then ends the loop. Empty keys send nothing.
        for (std::string_view keys = p.keys; !keys.empty();) {
            const size_t blank = keys.find(' ');
            pc.key(keys.substr(0, blank));
            pc.wait_idle();
            keys = blank == std::string_view::npos ? "" : keys.substr(blank + 1);
        }
        // One pixel from the place of the click is enough. The saver's entry keeps the default
        // key, so it gets Esc before this move.
        if (p.ends_by_moving) pc.ctl({"move", std::to_string(x + 1), std::to_string(y)});
        pc.wait_idle();
        expect_desktop_back();
    }

    void open_start_menu() {
        pc.click(20, 468);
        pc.wait_idle();
    }

    // With the manual clock, the saver test moves time on by itself with "tick" and need not wait
    // a real minute.
    Scenario pc{Scenario::Options{.is_manual_clock = true,
                                  .is_headless = true,
                                  .launcher_args = {},
                                  .uses_default_drives = true}};
    std::vector<uint8_t> desktop;
};

TEST_F(SampleInstallation, StartsWithTheKeptDesktopPicture) {
    // Only the presence of the variable counts, so a value of 0 also rewrites the picture. The new
    // file is then read back and compared, which tests the round trip too.
    if (std::getenv("SKAVO_UPDATE_REFERENCE")) write_png(reference, desktop);
    const std::vector<uint8_t> kept = read_png(reference);
    ASSERT_EQ(kept.size(), desktop.size()) << "no readable " << reference;
    EXPECT_EQ(differing(kept, desktop), 0u) << "pixels differ from " << reference;
    EXPECT_TRUE(is_pointer_shown());
}

// Headless, the engine has no keyboard: DOSBILD.EXE ends by itself after ten seconds.
TEST_F(SampleInstallation, TheDosIconRunsARealDosProgramAndTheDesktopComesBack) {
    const size_t at_rest = processes_of(pc.machine_path()).size();
    pc.click(26 + 50 * 2, 26 + 50);
    EXPECT_TRUE(within(5, [&] { return processes_of(pc.machine_path()).size() >= at_rest + 4; }))
        << "no engine started"; // the interpreter, the sandbox (two) and the engine
    // The engine stays for the next program: the sandbox and the engine
    // stopped, its X server asleep beside them.
    const auto is_kept_at_rest = [&] {
        const std::vector<pid_t> now = processes_of(pc.machine_path());
        return now.size() == at_rest + 3 && std::count_if(now.begin(), now.end(), [](pid_t pid) {
                                                return pc::process_fields(pid).starts_with("T");
                                            }) == 2;
    };
    EXPECT_TRUE(within(30, is_kept_at_rest));
    expect_desktop_back();
}

TEST_F(SampleInstallation, EveryIconRunsItsProgramAndTheDesktopComesBack) {
    // Twelve icons to a row, 50 pixels apart both ways: entry 0 is clicked at (26, 26), entry 11
    // at (576, 26).
    for (size_t i = 0; i < icon_programs.size(); ++i)
        run_program_at(26 + 50 * int(i % 12), 26 + 50 * int(i / 12), icon_programs[i]);
}

TEST_F(SampleInstallation, EveryStartMenuEntryRunsItsProgram) {
    // Entry m (from 2, above the shutdown entry) lies at y 435 - 23 (m - 1).
    const char* entries[] = {"Liesmich", "Hallo", "Rechner", "Malen", "Uhr", "DOS-Eingabe"};
    for (int m = 2; m <= 7; ++m) {
        open_start_menu();
        EXPECT_EQ(pc.pixel(100, 310), 7) << "no grey panel of the seventh entry";
        // Ten pixels below the entry's top edge: entry 2 is clicked at y 422, entry 7 at y 307.
        // The array starts with entry 2, hence m - 2.
        run_program_at(60, 435 - 23 * (m - 1) + 10, program_named(entries[m - 2]));
    }
}

TEST_F(SampleInstallation, MenuClosedWithTheRightButtonLeavesTheDesktop) {
    open_start_menu();
    // Makes sure the menu did open; otherwise the comparison at the end would pass without showing
    // anything.
    EXPECT_GT(differing(shot(), desktop), 0u);
    pc.click(300, 200, "right");
    pc.wait_idle();
    expect_desktop_back();
}

TEST_F(SampleInstallation, ShutdownLeavesThreeLinesAndThePrompt) {
    open_start_menu();
    // The shutdown entry is entry 1 by the same formula: top edge at 435, clicked ten pixels
    // below.
    pc.click(60, 445);
    ASSERT_TRUE(pc.wait_for_text("C:\\SKAVO>")) << pc.screen();
    const std::vector<std::string> rows = pc.text();
    // Must stop the test here, as the checks below index the first four rows.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_TRUE(rows[0].starts_with("Skavo Version 1.0 - ")) << rows[0];
    EXPECT_EQ(rows[1], "Bei Fragen zu dem Programm schicken sie bitte eine Mail an:");
    EXPECT_NE(rows[2].find('@'), std::string::npos) << rows[2];
    EXPECT_TRUE(rows[3].starts_with("C:\\SKAVO>")) << rows[3];
    for (const char* plane : {"test.GR1", "test.GR2", "test.GR3", "test.GR4"})
        EXPECT_EQ(pc.read_file('C', std::string("SKAVO/") + plane).size(), 38407u) << plane;
    EXPECT_TRUE(pc.is_running()) << "the interpreter that started the desktop goes on";
}

TEST_F(SampleInstallation, BothButtonsOnAnIconShowItsName) {
    // Pressed together away from the icons, then brought onto the clock.
    pc.ctl({"move", "300", "300"});
    pc.wait_idle();
    pc.ctl({"down", "left"});
    pc.ctl({"down", "right"});
    pc.wait_idle();
    pc.ctl({"move", "126", "30"});
    pc.wait_idle();
    const std::vector<uint8_t> named = shot();
    size_t yellow = 0, elsewhere = 0;
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const size_t i = size_t(y) * pc::kScreenWidth + size_t(x);
            if (named[i] == desktop[i]) continue;
            // The box starts 17 pixels right of and below the pointer at (126, 30), so at (143,
            // 47), and holds three letters of 8 by 16 pixels. A changed pixel outside it, or
            // inside it in another colour than 14, counts as elsewhere.
            const bool in_box = 143 <= x && x < 143 + 8 * 3 && 47 <= y && y < 47 + 16;
            (in_box && named[i] == 14 ? yellow : elsewhere)++;
        }
    EXPECT_GT(yellow, 20u) << "no yellow \"Uhr\" beside the pointer";
    EXPECT_EQ(elsewhere, 0u);
    // The pointer is still on the icon when the buttons come up, so the comparison that follows
    // also shows that letting go there starts no program.
    pc.ctl({"move", "127", "30"});
    pc.wait_idle();
    pc.ctl({"up", "left"});
    pc.ctl({"up", "right"});
    expect_desktop_back();
}

TEST_F(SampleInstallation, SaverRunsAfterTheIdleMinuteAndTheDesktopComesBack) {
    pc.ctl({"move", "300", "300"});
    pc.wait_idle();
    // Cutting off the fraction can only shorten the wait. The two steps make 59 and about 61
    // seconds, which leaves a second on either side of the minute.
    pc.ctl({"tick", std::to_string(int(59 * pc::kTicksPerSecond))});
    pc.wait_idle();
    EXPECT_EQ(differing(shot(), desktop), 0u) << "the saver came before its minute";
    pc.ctl({"tick", std::to_string(int(2 * pc::kTicksPerSecond))});
    pc.wait_idle();
    const std::vector<uint8_t> saver = shot();
    EXPECT_GT(std::count(saver.begin(), saver.end(), 0), 300000) << "no starfield";
    pc.ctl({"move", "301", "300"});
    pc.wait_idle();
    expect_desktop_back();
}

// The second build, booted by its start command from the root of C:, where
// it leaves its second snapshot set.
TEST(SampleInstallationSecondBuild, BootsFromItsStartCommand) {
    Scenario pc{Scenario::Options{.is_manual_clock = true,
                                  .is_headless = true,
                                  .launcher_args = {},
                                  .uses_default_drives = true}};
    ASSERT_TRUE(pc.boot("Z:\\DESKALT.EXE"));
    const std::string file = pc.host_path('C') + "/../shot.png";
    ASSERT_EQ(pc.ctl({"shot", file}).status, 0);
    // Compared with the same kept picture as the first build, so both builds must draw the desktop
    // alike, pixel for pixel.
    EXPECT_EQ(differing(read_png(file), read_png(reference)), 0u);
    for (const char* plane : {"test.GR1", "test.GR2", "test.GR3", "test.GR4"})
        EXPECT_EQ(pc.read_file('C', plane), pc.read_file('C', std::string("SKAVO/") + plane))
            << plane;
    // Fourth column of the first row, x 176, as in icon_programs.
    pc.click(26 + 50 * 3, 26); // "Hallo" runs, and ends on Esc
    pc.wait_idle();
    pc.key("Esc");
    pc.wait_idle();
    ASSERT_EQ(pc.ctl({"shot", file}).status, 0);
    EXPECT_EQ(differing(read_png(file), read_png(reference)), 0u);
}

} // namespace
