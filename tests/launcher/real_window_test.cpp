// The real window under a real X server (Xvfb), with real input events from
// xdotool: they must reach the PC's driver and keyboard, and the window must
// show exactly what video memory holds.
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/x_server.hpp"

#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The two pictures' differing pixels; -1 when either cannot be read or sizes differ.
int differing_pixels(const std::string& a, const std::string& b) {
    const pc::PngPicture pa = pc::read_png(a), pb = pc::read_png(b);
    if (!pa.error.empty() || !pb.error.empty() || pa.width != pb.width || pa.height != pb.height)
        return -1;
    int differing = 0;
    for (size_t i = 0; i < pa.argb.size(); ++i)
        differing += (pa.argb[i] & 0xFFFFFF) != (pb.argb[i] & 0xFFFFFF);
    return differing;
}

// The window's picture (into seen) against a shot of video memory, taken until they
// agree or two seconds pass: the differing pixels, -1 when none could be taken.
int pixels_until_shown(const std::string& window, const std::string& seen,
                       const std::string& shot) {
    int differing = -1, status = 0;
    for (int i = 0; i < 50 && differing != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        output_of("import -window " + window + " " + seen + " 2>/dev/null", &status);
        differing = status == 0 ? differing_pixels(seen, shot) : -1;
    }
    return differing;
}

// The PC's window, given the input focus; "" (and a failure) when there is none.
std::string focused_window(const Scenario& pc) {
    // Looked up again when the one found has gone meanwhile (SDL may replace
    // its first window while it picks a renderer).
    std::string window;
    int status = 1;
    for (int i = 0; i < 50 && status != 0; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        window = window_named("^Skavo$");
        if (!window.empty())
            output_of("xdotool windowfocus --sync " + window + " 2>/dev/null", &status);
    }
    EXPECT_EQ(status, 0) << "no window named Skavo to focus\n" << pc.launcher_output();
    return status == 0 ? window : "";
}

TEST(RealWindow, RealInputReachesThePcAndTheWindowShowsVideoMemory) {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    XServer x;
    ASSERT_TRUE(x.start_as_display()) << "Xvfb did not start";

    Scenario pc(Scenario::Options{
        .is_manual_clock = true, .is_headless = false, .launcher_args = {"--scale", "1"}});
    pc.link_program('C', "DRAW.EXE", Scenario::test_program("prog_draw"));
    ASSERT_TRUE(pc.boot());

    const std::string window = focused_window(pc);
    ASSERT_FALSE(window.empty());
    int status = 0;

    // The window takes events in its own time: look until they have arrived.
    const auto pointer_becomes = [&pc](const std::string& expected) {
        std::string now;
        for (int i = 0; i < 200 && (now = pc.ctl({"pointer"}).out) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return now;
    };
    output_of("xdotool mousemove --window " + window + " --sync 100 50", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(pointer_becomes("100 50 0 hidden\n"), "100 50 0 hidden\n");
    output_of("xdotool mousedown 1");
    EXPECT_EQ(pointer_becomes("100 50 1 hidden\n"), "100 50 1 hidden\n");
    output_of("xdotool mouseup 1");
    EXPECT_EQ(pointer_becomes("100 50 0 hidden\n"), "100 50 0 hidden\n");

    output_of("xdotool type --window " + window + " VER");
    output_of("xdotool key --window " + window + " Return");
    ASSERT_TRUE(pc.wait_for_text("Skavo DOS Version 1.0")) << pc.screen();
    output_of("xdotool type --window " + window + " DRAW");
    output_of("xdotool key --window " + window + " Return");
    ASSERT_TRUE(pc.wait_for_text("gezeichnet")) << pc.screen();
    pc.wait_idle();

    // The window redraws within a frame or two of a change.
    const std::string shot = pc.host_path('A', "shot.png"), seen = pc.host_path('A', "window.png");
    ASSERT_EQ(pc.ctl({"shot", shot}).status, 0);
    EXPECT_EQ(pc.pixel(150, 120), 14);
    EXPECT_EQ(pixels_until_shown(window, seen, shot), 0);

    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

// Ctrl+F5 writes into Skavo of the user's picture directory, made when
// missing, and nothing into the directory skavo was started from.
TEST(RealWindow, CtrlF5WritesIntoThePictureDirectory) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    XServer x;
    ASSERT_TRUE(x.start_as_display()) << "Xvfb did not start";
    Scenario pc(Scenario::Options{
        .is_manual_clock = true, .is_headless = false, .launcher_args = {"--scale", "1"}});
    const std::string pictures = pc.host_path('A', "../bilder");
    const auto shots_in = [](const std::string& dir) {
        int shots = 0;
        std::error_code ec;
        for (auto e = fs::directory_iterator(dir, ec); !ec && e != fs::directory_iterator(); ++e)
            shots += e->path().filename().string().starts_with("skavo-");
        return shots;
    };
    const int started_here = shots_in(fs::current_path().string());
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    const bool is_booted = pc.boot();
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_TRUE(is_booted);
    const std::string window = focused_window(pc);
    ASSERT_FALSE(window.empty());

    output_of("xdotool key --window " + window + " ctrl+F5");
    for (int i = 0; i < 200 && shots_in(pictures + "/Skavo") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(shots_in(pictures + "/Skavo"), 1) << pc.launcher_output();
    EXPECT_EQ(shots_in(fs::current_path().string()), started_here);
    EXPECT_NE(pc.launcher_output().find("screenshot " + pictures + "/Skavo/skavo-"),
              std::string::npos)
        << pc.launcher_output();
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

// The shown windows at the top of the X server's tree, whatever their names.
std::string shown_windows() {
    return output_of("xdotool search --maxdepth 1 --onlyvisible --name '' 2>/dev/null | sort");
}

// A PC in a window on an X server of the test's own, with a DOS program of
// tests/dos on C:.
class RealWindowDos : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "dosbox", "bwrap"})
            if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(x.start_as_display()) << "Xvfb did not start";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    // Booted with the fixture as C:\NAME: the PC's window, focused.
    std::string boot_with(const std::string& name, const std::string& fixture) {
        fs::copy_file(Scenario::test_program(fixture + ".com"), pc.host_path('C', name));
        EXPECT_TRUE(pc.boot());
        return focused_window(pc);
    }
    XServer x;
    Scenario pc{Scenario::Options{
        .is_manual_clock = true, .is_headless = false, .launcher_args = {"--scale", "1"}}};
};

TEST_F(RealWindowDos, ADosProgramShowsInThePcsWindowAndOpensNoWindowOfItsOwn) {
    const std::string skavo = boot_with("MODE13.COM", "mode13");
    ASSERT_FALSE(skavo.empty());
    const std::string windows = shown_windows();
    ASSERT_FALSE(windows.empty());

    output_of("xdotool type --window " + skavo + " MODE13");
    output_of("xdotool key --window " + skavo + " Return");
    // The program's picture, as ctl shot has it, in the PC's window.
    const std::string shot = pc.host_path('A', "shot.png"), seen = pc.host_path('A', "window.png");
    bool is_drawn = false;
    for (int i = 0; i < 400 && !is_drawn; ++i) {
        ASSERT_EQ(pc.ctl({"shot", shot}).status, 0);
        const pc::PngPicture p = pc::read_png(shot);
        is_drawn = p.error.empty() && (p.argb[240 * 640 + 320] & 0xFFFFFF) == 0xFFFFFF;
        if (!is_drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(is_drawn) << pc.screen() << pc.launcher_output();
    EXPECT_EQ(pixels_until_shown(skavo, seen, shot), 0);
    EXPECT_EQ(shown_windows(), windows) << "a window of the engine's own";
    // The engine knows only its own display: none of the host's names reach it.
    bool has_engine = false;
    for (const pid_t pid : processes_of(pc.machine_path())) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "dosbox") continue;
        has_engine = true;
        std::ifstream environ_of("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        for (std::string var; std::getline(environ_of, var, '\0');) {
            if (var.starts_with("DISPLAY=")) {
                EXPECT_EQ(var, "DISPLAY=:0");
            }
            EXPECT_FALSE(var.starts_with("XAUTHORITY=") || var.starts_with("WAYLAND_DISPLAY="))
                << var;
        }
    }
    EXPECT_TRUE(has_engine);

    // Ctrl+F5 stays the window's: its screenshot shows the program's picture.
    output_of("xdotool key --window " + skavo + " ctrl+F5");
    std::string taken;
    for (int i = 0; i < 200 && taken.empty(); ++i) {
        const std::string said = pc.launcher_output();
        if (const size_t at = said.find("skavo: screenshot "); at != std::string::npos)
            taken = said.substr(at + 18, said.find('\n', at) - at - 18);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(taken.empty()) << pc.launcher_output();
    EXPECT_EQ(differing_pixels(taken, shot), 0);
    fs::remove(taken);

    // A key typed into the PC's window ends the program; the PC's picture
    // again, with what the program left: text mode set anew, a clear screen
    // and the prompt at its top, as on DOS.
    output_of("xdotool key --window " + skavo + " space");
    for (int i = 0; i < 200 && pc.shows_part("MODE13"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(pc.wait_for_text("C:\\>") && !pc.shows_part("MODE13")) << pc.screen();
    pc.wait_idle();
    ASSERT_EQ(pc.ctl({"shot", shot}).status, 0);
    EXPECT_EQ(pixels_until_shown(skavo, seen, shot), 0);
    EXPECT_EQ(shown_windows(), windows);
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

TEST_F(RealWindowDos, KeysTypedIntoThePcsWindowReachADosProgramButNotTheEnginesOwn) {
    const std::string skavo = boot_with("KEYECHO.COM", "keyecho");
    ASSERT_FALSE(skavo.empty());
    pc.type("KEYECHO\n");
    for (int i = 0; i < 400 && !pc.file_exists('C', "KEYS.TXT"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(pc.file_exists('C', "KEYS.TXT")) << pc.screen();
    // Letters, a shifted one, an umlaut; the engine's Ctrl+F9 would end it.
    // The umlaut is UTF-8, whatever locale the tests run in.
    output_of("LC_ALL=C.UTF-8 xdotool type --delay 50 --window " + skavo + " 'aZ1ä'");
    output_of("xdotool key --delay 50 --window " + skavo + " ctrl+F9 Up shift+Tab Escape");
    for (int i = 0; i < 200 && !pc.read_file('C', "KEYS.TXT").ends_with("011B "); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Scan code and character as INT 16h gives them: Shift+Tab is 0F00.
    EXPECT_EQ(pc.read_file('C', "KEYS.TXT"), "1E61 2C5A 0231 0084 4800 0F00 011B ");
    pc.wait_idle();
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

// The sample desktop in a window on an X server of the test's own, the
// pointer on its icon 4, Hallo: a blue screen until a key or click.
class HalloIcon : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(x_.start_as_display()) << "Xvfb did not start";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        pc_.emplace(Scenario::Options{.is_manual_clock = true,
                                      .is_headless = false,
                                      .launcher_args = {"--scale", "1"},
                                      .uses_default_drives = true});
        ASSERT_TRUE(pc_->boot());
        const std::string window = focused_window(*pc_);
        ASSERT_FALSE(window.empty());
        ASSERT_FALSE(is_hallo()) << pc_->screen();
        // (--sync waits for a move: only to a place the pointer is not yet.)
        xdotool("mousemove --window " + window + " --sync 176 26");
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        if (pc_) {
            EXPECT_EQ(pc_->shutdown(), 0) << pc_->launcher_output();
        }
    }

    void xdotool(const std::string& args) {
        int status = 0;
        output_of("xdotool " + args, &status);
        ASSERT_EQ(status, 0) << args;
    }
    bool is_hallo() { return pc_->pixel(600, 400) == 1 && pc_->pixel(460, 290) == 7; }
    // Until it is so, at most five seconds.
    bool becomes(bool is_shown) {
        for (int i = 0; i < 500 && is_hallo() != is_shown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return is_hallo() == is_shown;
    }

    XServer x_;
    std::optional<Scenario> pc_;
};

// xdotool's click, like a touchpad's tap, sends press and release at once:
// both reach the PC between two reads of the desktop, and each still launches.
TEST_F(HalloIcon, ATapLaunchesItEveryTime) {
    for (int tap = 1; tap <= 3; ++tap) {
        SCOPED_TRACE(tap);
        pc_->wait_idle();
        xdotool("click 1");
        ASSERT_TRUE(becomes(true)) << "the tap launched nothing";
        pc_->wait_idle();
        // Past the double-click time, the next click is Hallo's: it ends on a click too.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        xdotool("click 1");
        ASSERT_TRUE(becomes(false)) << "Hallo missed the tap";
    }
}

// A double click on an icon: the first click runs the program, and the
// second, made before the program came up or just after, is not its click.
TEST_F(HalloIcon, TheSecondClickOfADoubleClickIsNotTheProgramsClick) {
    pc_->wait_idle();
    // 250 ms apart: Hallo is up before the second press, and it is well within 400 ms.
    xdotool("click --repeat 2 --delay 250 1");
    ASSERT_TRUE(becomes(true)) << "the double click launched nothing";
    pc_->wait_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pc_->wait_idle();
    EXPECT_TRUE(is_hallo()) << "the second click ended Hallo";
    xdotool("click 1"); // later, a click is Hallo's
    EXPECT_TRUE(becomes(false)) << "Hallo missed a later click";
}

} // namespace
