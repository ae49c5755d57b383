// The real window under a real X server (Xvfb), with real input events from
// xdotool: they must reach the PC's driver and keyboard, and the window must
// show exactly what video memory holds.
#include "tests/support/scenario.hpp"
#include "tests/support/x_server.hpp"

#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
    const std::string window = window_named("^Skavo$");
    int status = 1;
    if (!window.empty()) output_of("xdotool windowfocus --sync " + window, &status);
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

// "X Y WIDTH HEIGHT" of a window, as the X server has it.
std::string geometry_of(const std::string& window) {
    return output_of("xdotool getwindowgeometry --shell " + window +
                     " 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=' | cut -d= -f2 | tr '\\n' ' '");
}

TEST(RealWindow, ADosProgramsWindowOpensOverThePcsAndGivesItBackWhenItEnds) {
    for (const char* tool : {"Xvfb", "xdotool", "import", "dosbox", "bwrap"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    XServer x;
    ASSERT_TRUE(x.start_as_display()) << "Xvfb did not start";

    Scenario pc(Scenario::Options{
        .is_manual_clock = true, .is_headless = false, .launcher_args = {"--scale", "1"}});
    fs::copy_file(Scenario::test_program("vgawait.com"), pc.host_path('C', "VGAWAIT.COM"));
    ASSERT_TRUE(pc.boot());
    const std::string skavo = window_named("^Skavo$");
    ASSERT_FALSE(skavo.empty()) << pc.launcher_output();
    const std::string place = geometry_of(skavo);

    pc.type("VGAWAIT\n");
    // The engine opens its window in text mode first, then again for the program's mode.
    std::string dos, seen_place;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen_place != place && std::chrono::steady_clock::now() < deadline) {
        dos = window_named("^DOSBox", 0);
        seen_place = dos.empty() ? "" : geometry_of(dos);
        if (seen_place != place) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(dos.empty()) << "no window of the engine\n" << pc.launcher_output() << pc.screen();
    EXPECT_EQ(seen_place, place);
    output_of("xdotool windowfocus --sync " + dos + " 2>/dev/null; xdotool key space");
    bool is_gone = false;
    for (int i = 0; i < 600 && !is_gone; ++i) {
        is_gone = output_of("xdotool search --name '^DOSBox' 2>/dev/null").empty();
        if (!is_gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(is_gone);

    // The PC's window shows its picture again: the prompt after the program.
    pc.wait_idle();
    const std::string shot = pc.host_path('A', "shot.png"), seen = pc.host_path('A', "window.png");
    ASSERT_EQ(pc.ctl({"shot", shot}).status, 0);
    EXPECT_EQ(pixels_until_shown(skavo, seen, shot), 0);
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
