// The real window on an X server of the test's own (Xvfb), driven by xdotool.
#include "pc/frame.hpp"
#include "pc/int33.hpp"
#include "pc/machine.hpp"
#include "pc/png.hpp"
#include "pc/window.hpp"
#include "tests/support/x_server.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The X libraries that SDL loads and unloads keep buffers nobody frees.
using HostLibraryLeaks = __lsan::ScopedDisabler;
#else
struct HostLibraryLeaks {};
#endif

namespace {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& is_done, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (is_done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return is_done();
}

std::unique_ptr<XServer> server;

int sh(const std::string& command) {
    return std::system(command.c_str());
}

class Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!has_program("Xvfb") || !has_program("xdotool") || !has_program("import")) return;
        server = std::make_unique<XServer>();
        if (!server->start()) server.reset();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server) GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick import";
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Software drawing: the test does not need the host's GL stack.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        dir_ = fs::temp_directory_path() / ("skavo-window-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        options_.scale = 1;
        options_.screenshot_dir = dir_.string();
        // The window is ready once it has turned a host move into the PC's pointer.
        // SDL may replace its first X window while it sets up drawing, and a
        // loaded X server may refuse the first connection: try again until then.
        bool is_ready = false;
        for (int attempt = 0; attempt < 3 && !is_ready; ++attempt) {
            is_running_ = true;
            block().is_powered = 1;
            thread_ = std::thread([this] {
                [[maybe_unused]] const HostLibraryLeaks ignored;
                result_ = pc::run_window(block(), options_);
                is_running_ = false;
            });
            is_ready = wait_until([&] {
                sh("xdotool mousemove 0 0 mousemove --window "
                   "\"$(xdotool search --name '^Skavo$' | head -1)\" 1 1 >/dev/null 2>&1");
                return !is_running_ || (block().mouse.x == 1 && block().mouse.y == 1);
            });
            is_ready = is_ready && is_running_;
            if (!is_ready) stop_window();
        }
        ASSERT_TRUE(is_ready) << "the window did not open";
    }

    // As every switch-off does: the window sleeps until it is told.
    void switch_off() {
        block().is_powered = 0;
        pc::notify_input(block());
    }

    void stop_window() {
        switch_off();
        thread_.join();
        // The next window must not be mistaken for this one while the server removes it.
        wait_until([] { return sh("xdotool search --name '^Skavo$' >/dev/null 2>&1") != 0; });
    }

    void TearDown() override {
        if (thread_.joinable()) stop_window();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SKAVO_DRIVES"); // a drop's add ran on them
    }

    pc::MachineBlock& block() { return machine_.block(); }

    // %W stands for the window.
    void xdotool(std::string args) {
        const std::string search = "$(xdotool search --name '^Skavo$' | head -1)";
        for (size_t at; (at = args.find("%W")) != std::string::npos;) args.replace(at, 2, search);
        ASSERT_EQ(sh("xdotool " + args), 0) << args;
    }

    std::optional<pc::Key> next_key() {
        std::optional<pc::Key> k;
        wait_until([&] { return (k = pc::pop_key(block().keyboard)).has_value(); }, 5000);
        return k;
    }

    // The window as the X server shows it.
    std::vector<uint32_t> window_picture() {
        const std::string path = (dir_ / "window.png").string();
        if (sh("import -window \"$(xdotool search --name '^Skavo$' | head -1)\" " + path +
               " 2>/dev/null") != 0)
            return {};
        pc::PngPicture picture = pc::read_png(path);
        if (picture.width != 640 || picture.height != 480) return {};
        return std::move(picture.argb);
    }

    pc::Machine machine_ = pc::Machine::in_memory(false);
    pc::WindowOptions options_;
    fs::path dir_;
    std::thread thread_;
    bool result_ = false;
    std::atomic<bool> is_running_ = false;
};

TEST_F(Window, MouseMovesAndButtonsReachTheDriver) {
    xdotool("mousemove --window %W 100 50");
    EXPECT_TRUE(wait_until([&] { return block().mouse.x == 100 && block().mouse.y == 50; }));
    xdotool("mousedown 1");
    EXPECT_TRUE(wait_until([&] { return block().mouse.buttons == 1; }));
    xdotool("mousedown 3");
    EXPECT_TRUE(wait_until([&] { return block().mouse.buttons == 3; }));
    xdotool("mouseup 1");
    EXPECT_TRUE(wait_until([&] { return block().mouse.buttons == 2; }));
    xdotool("mouseup 3");
    EXPECT_TRUE(wait_until([&] { return block().mouse.buttons == 0; }));
    // Beyond the window the position stays on the screen's edge.
    xdotool("mousemove --window %W 639 479");
    EXPECT_TRUE(wait_until([&] { return block().mouse.x == 639 && block().mouse.y == 479; }));
}

// A tap: press and release reach the window together, before any program
// reads the driver. The next read still sees the press, and only that one.
TEST_F(Window, AClickShorterThanAnyReadIsSeenOnce) {
    xdotool("mousemove --window %W 100 50");
    ASSERT_TRUE(wait_until([&] { return block().mouse.x == 100; }));
    pc::DriverRegisters read{3, 0, 0, 0};
    pc::int33(block(), read);
    xdotool("click 1");
    // The move comes after the click: once it is here, so is the click.
    xdotool("mousemove --window %W 101 50");
    ASSERT_TRUE(wait_until([&] { return block().mouse.x == 101; }));
    EXPECT_EQ(block().mouse.buttons, 0) << "the button is up again";
    read = {3, 0, 0, 0};
    pc::int33(block(), read);
    EXPECT_EQ(read.bx, 1);
    read = {3, 0, 0, 0};
    pc::int33(block(), read);
    EXPECT_EQ(read.bx, 0);
}

// This X server has no window manager, so full screen never takes the window
// over; back from it, the pointer must still map to the PC's pixels.
TEST_F(Window, ThePointerMapsAsBeforeAfterFullScreenOnAndOff) {
    xdotool("key --window %W alt+Return alt+Return a");
    // The key after them: the window is done with both.
    const auto k = next_key();
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->character, 'a');
    for (const auto& at : {std::pair{100, 50}, {300, 400}, {100, 50}}) {
        const int x = at.first, y = at.second;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        xdotool("mousemove --window %W " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(wait_until([&] { return block().mouse.x == x && block().mouse.y == y; }, 3000))
            << block().mouse.x << "," << block().mouse.y;
    }
}

TEST_F(Window, KeysReachTheKeyboardBuffer) {
    xdotool("type --delay 20 'Az'");
    xdotool("key F1 F12 Up Home Delete Return BackSpace Escape Tab ctrl+c");
    const std::vector<std::pair<int, int>> expected = {
        {'A', 0},  {'z', 0},   {0, 0x3B}, {0, 0x86},  {0, 0x48}, {0, 0x47},
        {0, 0x53}, {13, 0x1C}, {8, 0x0E}, {27, 0x01}, {9, 0x0F}, {3, 0},
    };
    for (const auto& [character, scan] : expected) {
        const auto k = next_key();
        ASSERT_TRUE(k.has_value()) << "missing key " << character << "/" << scan;
        EXPECT_EQ(k->character, character);
        EXPECT_EQ(k->scan_code, scan);
    }
}

TEST_F(Window, CtrlPauseIsCtrlBreak) {
    xdotool("type --delay 20 'ab'");
    EXPECT_TRUE(wait_until([&] { return block().keyboard.tail == 2; }));
    xdotool("key ctrl+Pause");
    const auto k = next_key();
    ASSERT_TRUE(k.has_value());
    EXPECT_TRUE(pc::is_break_key(*k)) << int(k->character) << "/" << int(k->scan_code);
    EXPECT_EQ(k->character, 0); // the keys before it dropped
}

TEST_F(Window, ShowsVideoMemoryAndThePointerWhenShown) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pc::set_pixel(block().video, x, y, x < 320 ? 1 : 14);
    pc::notify_video(block());
    xdotool("mousemove --window %W 300 200");
    pc::DriverRegisters show{1, 0, 0, 0};
    pc::int33(block(), show);
    const auto looks_right = [&](bool with_pointer) {
        const auto p = window_picture();
        if (p.empty()) return false;
        const bool picture =
            p[10 * 640 + 10] == pc::kVgaPalette[1] && p[400 * 640 + 600] == pc::kVgaPalette[14];
        const bool pointer = p[200 * 640 + 300] == 0xFF000000 && p[203 * 640 + 301] == 0xFFFFFFFF;
        return picture && pointer == with_pointer;
    };
    EXPECT_TRUE(wait_until([&] { return looks_right(true); }));
    pc::DriverRegisters hide{2, 0, 0, 0};
    pc::int33(block(), hide);
    EXPECT_TRUE(wait_until([&] { return looks_right(false); }));
}

// The window copies only what changed: after a run of small drawings and
// pointer moves the picture is video memory exactly, with no trail of the
// pointer nor a row left from before.
TEST_F(Window, ShowsEachChangeAndNoTrailOfThePointer) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            pc::set_pixel(block().video, x, y, uint8_t((x / 8 + y / 5) % 16));
    pc::notify_video(block());
    pc::DriverRegisters show{1, 0, 0, 0};
    pc::int33(block(), show);
    const auto shows = [&](bool with_pointer) {
        std::vector<uint32_t> expected(640 * 480);
        pc::compose_frame(block().video, expected.data());
        if (with_pointer) pc::draw_pointer(expected.data(), block().mouse.x, block().mouse.y);
        return wait_until([&] { return window_picture() == expected; });
    };
    const int places[][2] = {{10, 10}, {300, 200}, {630, 470}, {0, 240}, {320, 0}};
    for (const auto& [x, y] : places) {
        pc::set_position(block().mouse, x, y);
        pc::notify_input(block());
        pc::set_pixel(block().video, 639 - x, 479 - y, 15);
        pc::set_pixel(block().video, x / 2, y / 2, 4);
        pc::notify_video(block());
        EXPECT_TRUE(shows(true)) << x << "," << y;
    }
    pc::DriverRegisters hide{2, 0, 0, 0};
    pc::int33(block(), hide);
    EXPECT_TRUE(shows(false));
}

// With no host event to wake it, the window still follows the PC: a drawing
// and a pointer moved by the remote control reach the screen.
TEST_F(Window, FollowsDrawingAndRemoteInputWhileItSleeps) {
    pc::DriverRegisters show{1, 0, 0, 0};
    pc::int33(block(), show);
    const auto pointer_at = [&](int x, int y) {
        const auto p = window_picture();
        return !p.empty() && p[size_t(y) * 640 + x] == 0xFF000000 &&
               p[size_t(y + 3) * 640 + x + 1] == 0xFFFFFFFF;
    };
    ASSERT_TRUE(wait_until([&] { return pointer_at(1, 1); }));
    pc::set_position(block().mouse, 400, 300); // what skavo ctl move does
    pc::notify_input(block());
    EXPECT_TRUE(wait_until([&] { return pointer_at(400, 300); }));
    for (int x = 0; x < 40; ++x) pc::set_pixel(block().video, 100 + x, 100, 12);
    pc::notify_video(block());
    EXPECT_TRUE(wait_until([&] {
        const auto p = window_picture();
        return !p.empty() && p[100 * 640 + 120] == pc::kVgaPalette[12];
    }));
}

TEST_F(Window, CtrlF5WritesTheScreenAsSeen) {
    pc::set_pixel(block().video, 5, 5, 12);
    pc::notify_video(block());
    pc::DriverRegisters show{1, 0, 0, 0};
    pc::int33(block(), show);
    xdotool("mousemove --window %W 50 60");
    ASSERT_TRUE(wait_until([&] { return block().mouse.x == 50; }));
    xdotool("key ctrl+F5");
    fs::path shot;
    ASSERT_TRUE(wait_until([&] {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("skavo-", 0) == 0) shot = e.path();
        return !shot.empty();
    }));
    pc::PngPicture picture;
    ASSERT_TRUE(wait_until([&] {
        picture = pc::read_png(shot.string());
        return picture.error.empty();
    }));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    const std::vector<uint32_t>& argb = picture.argb;
    EXPECT_EQ(argb[5 * 640 + 5], pc::kVgaPalette[12]);
    EXPECT_EQ(argb[60 * 640 + 50], 0xFF000000u);             // the pointer's tip
    EXPECT_FALSE(pc::pop_key(block().keyboard).has_value()); // the key is the window's own
}

// A file dropped onto the window: skavo add's answer is drawn as soon as it
// comes, without the pointer moving, whole, and stays until a key.
TEST_F(Window, ADroppedFilesAnswerIsShownAtOnceWholeUntilAKey) {
    fs::copy(fs::path(SKAVO_SOURCE_DIR) / "sample/c", dir_ / "c", fs::copy_options::recursive);
    setenv("SKAVO_DRIVES", ("C=" + (dir_ / "c").string()).c_str(), 1);
    const fs::path dropped = dir_ / "notizen.txt"; // no program: refused with a long reason
    std::FILE* f = std::fopen(dropped.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("nur Text\n", f);
    std::fclose(f);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(dropped.c_str());
    ASSERT_EQ(SDL_PushEvent(&drop), 1) << SDL_GetError();
    // The box at the top, from y 8: blue above the first line's letters, and
    // below the second's (y 44 to 46) only when there is a second.
    constexpr uint32_t box = 0xFF0000AA;
    const auto lines_shown = [&] {
        const auto p = window_picture();
        if (p.empty() || p[10 * 640 + 320] != box) return 0;
        return p[45 * 640 + 320] == box ? 2 : 1;
    };
    EXPECT_TRUE(wait_until([&] { return lines_shown() == 2; }, 15000)) << lines_shown();
    std::this_thread::sleep_for(std::chrono::milliseconds(5500)); // longer than it once stood
    EXPECT_EQ(lines_shown(), 2);
    xdotool("key --window %W a");
    EXPECT_TRUE(wait_until([&] { return lines_shown() == 0; }));
}

TEST(MessageLines, BreakAtBlanksAndCutOnlyAWordLongerThanALine) {
    const struct {
        const char* text;
        size_t columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {}},
        {"kurz", 10, {"kurz"}},
        {"genau zehn", 10, {"genau zehn"}},
        {"eins zwei drei", 10, {"eins zwei", "drei"}},
        {"eins  zwei", 5, {"eins", "zwei"}},
        {"Donaudampfschiff", 6, {"Donaud", "ampfsc", "hiff"}},
        {"a b c d e f g h", 1, {"a", "b", "c", "d"}}, // at most four lines
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::message_lines(c.text, c.columns, 4), c.lines) << c.text;
}

TEST_F(Window, SwitchingThePcOffClosesTheWindow) {
    switch_off();
    thread_.join();
    EXPECT_TRUE(result_);
    EXPECT_TRUE(
        wait_until([] { return sh("xdotool search --name '^Skavo$' >/dev/null 2>&1") != 0; }));
}

} // namespace

// Started from a menu, no terminal shows where a screenshot went: the title
// says it for a few seconds, then the window is "Skavo" again.
TEST_F(Window, TitleTellsWhereCtrlF5WroteAndThenReturns) {
    xdotool("key --window %W ctrl+F5");
    fs::path shot;
    ASSERT_TRUE(wait_until([&] {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("skavo-", 0) == 0) shot = e.path();
        return !shot.empty();
    }));
    std::string title;
    EXPECT_TRUE(wait_until([&] {
        title = output_of("xdotool search --name '^Skavo: ' getwindowname 2>/dev/null");
        return title == "Skavo: screenshot " + shot.string();
    })) << title;
    EXPECT_TRUE(wait_until(
        [] { return sh("xdotool search --name '^Skavo$' >/dev/null 2>&1") == 0; }, 10000));
}

TEST_F(Window, TitleTellsWhyCtrlF5WroteNothing) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    xdotool("key --window %W ctrl+F5");
    std::string title;
    EXPECT_TRUE(wait_until([&] {
        title = output_of("xdotool search --name '^Skavo: ' getwindowname 2>/dev/null");
        return title.starts_with("Skavo: no screenshot: " + dir_.string() + "/skavo-");
    })) << title;
    fs::permissions(dir_, fs::perms::owner_all);
}
