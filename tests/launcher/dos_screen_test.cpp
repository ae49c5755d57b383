// A real DOS program's screen is the PC's and takes the PC's keys, headless:
// its engine draws on the PC's own X server, ctl shot shows that picture, and
// ctl's keys reach the program as a US keyboard gives them.
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/x_server.hpp"

#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DosScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"dosbox", "bwrap", "Xvfb"})
            if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    void put(std::string_view name, std::string_view fixture) {
        fs::copy_file(Scenario::test_program(std::string(fixture) + ".com"),
                      pc.host_path('C', name));
    }
    // ctl shot, read back.
    pc::PngPicture shot() {
        const std::string file = pc.host_path('A', "shot.png");
        EXPECT_EQ(pc.ctl({"shot", file}).status, 0);
        return pc::read_png(file);
    }
    // KEYECHO booted and started: it writes the keys it reads to KEYS.TXT.
    void start_keyecho() {
        put("KEYECHO.COM", "keyecho");
        ASSERT_TRUE(pc.boot());
        pc.type("KEYECHO\n");
        ASSERT_TRUE(within(20, [&] { return pc.file_exists('C', "KEYS.TXT"); }));
    }
    static uint32_t at(const pc::PngPicture& p, int x, int y) {
        return p.argb[size_t(y) * 640 + size_t(x)] & 0xFFFFFF;
    }
    Scenario pc;
};

constexpr uint32_t kRed = 0xAA0000, kYellow = 0xFFFF55, kWhite = 0xFFFFFF;

TEST_F(DosScreen, CtlShotShowsAMode13ProgramsPixelsFillingTheScreen) {
    put("MODE13.COM", "mode13");
    ASSERT_TRUE(pc.boot());
    pc.type("MODE13\n");
    // 320 x 200 fills 640 x 480: each pixel two wide and 2.4 high. The square
    // of 20 at (150, 90) lies at x 300..339, y 216..263.
    const struct {
        int x, y;
        uint32_t colour;
    } points[] = {
        {0, 0, kYellow},    {639, 1, kYellow},  {0, 3, kRed},     {639, 479, kRed},
        {300, 216, kWhite}, {339, 263, kWhite}, {299, 240, kRed}, {340, 240, kRed},
        {320, 215, kRed},   {320, 264, kRed},
    };
    // The program draws once it runs; the engine shows it a frame later.
    std::string wrong;
    const bool is_shown = within(20, [&] {
        const pc::PngPicture p = shot();
        if (!p.error.empty() || p.width != 640 || p.height != 480) return false;
        wrong.clear();
        for (const auto& q : points)
            if (at(p, q.x, q.y) != q.colour)
                wrong += std::to_string(q.x) + "," + std::to_string(q.y) + " ";
        return wrong.empty();
    });
    EXPECT_TRUE(is_shown) << "wrong at " << wrong << "\n" << pc.screen();

    // A key ends it; the PC's own screen is shown again, the prompt below.
    pc.type(" ");
    ASSERT_TRUE(within(10, [&] {
        const pc::PngPicture now = shot();
        return now.error.empty() && at(now, 320, 240) != kWhite;
    }));
    pc.wait_idle();
    // What it left: text mode set anew, so a clear screen and the prompt.
    EXPECT_TRUE(pc.shows("C:\\>") && !pc.shows_part("MODE13")) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

TEST_F(DosScreen, NothingOfTheEnginesOwnIsShownBeforeTheProgram) {
    start_keyecho();
    if (HasFatalFailure()) return;
    // The program has drawn nothing: the screen is the PC's, its command on
    // the top row, and below it black, without the engine's welcome box, its
    // mount lines, its prompt (the cursor may blink).
    const pc::PngPicture p = shot();
    ASSERT_TRUE(p.error.empty()) << p.error;
    int lit_below = 0, blue = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t v = at(p, x, y);
            lit_below += y >= 2 * 480 / 25 && v != 0;
            blue += v == 0x0000AA;
        }
    EXPECT_LT(lit_below, 8 * 2 * 3) << "more than a cursor is lit below the command";
    EXPECT_EQ(blue, 0) << "the engine's welcome box";
    pc.key("Esc");
    pc.wait_idle();
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

TEST_F(DosScreen, KeysFromCtlReachTheProgramAsAUsKeyboardGivesThem) {
    start_keyecho();
    if (HasFatalFailure()) return;
    // Scan code and character as INT 16h reads them: "1E61" is a.
    pc.type("aZ1!~|ll");
    for (const char* name : {"Up", "F1", "Ctrl+C", "Enter", "Backspace", "Tab", "Del", "Home"})
        pc.key(name);
    pc.type("ä");
    pc.key("Esc");
    ASSERT_TRUE(within(10, [&] { return pc.read_file('C', "KEYS.TXT").ends_with("011B "); }))
        << pc.read_file('C', "KEYS.TXT");
    EXPECT_EQ(pc.read_file('C', "KEYS.TXT"),
              "1E61 2C5A 0231 0221 297E 2B7C 266C 266C 4800 3B00 2E03 1C0D 0E08 0F09 5300 4700 "
              "0084 011B ");
    pc.wait_idle();
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

} // namespace

// A sound server of the test's own (PulseAudio, with a sink that plays to
// nowhere), whose clients' names say who plays.
class SoundServer {
  public:
    explicit SoundServer(const std::string& dir) : dir_(dir) {
        fs::create_directories(dir);
        const std::string socket = dir + "/native";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            const std::string module = "module-native-protocol-unix socket=" + socket;
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "-F", "/dev/null", "-L", module.c_str(), "-L",
                   "module-null-sink", nullptr);
            _exit(127);
        }
        server_ = "unix:" + socket;
        is_up_ = within(10, [&] { return fs::exists(socket) && !clients().empty(); });
    }
    ~SoundServer() {
        if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
    }
    bool is_up() const { return is_up_; }
    const std::string& server() const { return server_; }
    // The names of the clients that play a sound now.
    std::string players() const {
        return output_of("PULSE_SERVER=" + server_ +
                         " pactl list sink-inputs 2>/dev/null | grep -c 'Sink Input #'");
    }
    std::string clients() const {
        return output_of("PULSE_SERVER=" + server_ + " pactl list clients short 2>/dev/null");
    }

  private:
    std::string dir_, server_;
    pid_t pid_ = -1;
    bool is_up_ = false;
};

TEST(DosSound, TheEnginePlaysToTheHostsSoundServerUnlessThePcIsSilent) {
    for (const char* tool : {"dosbox", "bwrap", "Xvfb", "pulseaudio", "pactl"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string dir = fs::temp_directory_path() / ("skavo-sound-" + std::to_string(getpid()));
    {
        SoundServer sound(dir);
        ASSERT_TRUE(sound.is_up());
        setenv("PULSE_SERVER", sound.server().c_str(), 1);
        for (const char* driver : {"pulse", "dummy"}) {
            SCOPED_TRACE(driver);
            setenv("SDL_AUDIODRIVER", driver, 1);
            Scenario pc;
            fs::copy_file(Scenario::test_program("beep.com"), pc.host_path('C', "BEEP.COM"));
            fs::copy_file(Scenario::test_program("keyecho.com"), pc.host_path('C', "KEYECHO.COM"));
            ASSERT_TRUE(pc.boot());
            // The tone plays while BEEP waits for its key; a silent PC plays nothing.
            pc.type("BEEP\n");
            const bool is_sounding = std::string(driver) == "pulse";
            if (is_sounding) {
                EXPECT_TRUE(within(20, [&] { return sound.players() == "1"; })) << sound.clients();
            } else {
                // Another program run after it: BEEP has surely started by then.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                EXPECT_EQ(sound.players(), "0");
                EXPECT_EQ(sound.clients().find("dosbox"), std::string::npos) << sound.clients();
            }
            // The engine's screen in place of the PC's (its pixels come as
            // #RRGGBB): BEEP runs.
            EXPECT_TRUE(within(20, [&] {
                return pc.ctl({"pixel", "0", "0"}).out.starts_with("#");
            }));
            pc.type(" ");
            pc.wait_idle();
            // The kept engine's stream stays, silent while the engine is
            // stopped; a silent PC has none.
            EXPECT_TRUE(within(10, [&] { return sound.players() == (is_sounding ? "1" : "0"); }));
            EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
        }
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("PULSE_SERVER");
    }
    fs::remove_all(dir);
}

TEST_F(DosScreen, CtlClicksReachTheProgramsMouseDriver) {
    put("MOUSE.COM", "mouse");
    ASSERT_TRUE(pc.boot());
    // The PC's 640 x 480 is the engine's mode 13h screen, which its driver
    // counts 640 x 200.
    const struct {
        const char* x;
        const char* y;
        const char* button;
        const char* said;
    } cases[] = {
        {"320", "240", "left", "320 99 1\r\n"},
        {"100", "400", "right", "100 166 2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        pc.write_file('C', "MOUSE.TXT", "");
        pc.type("MOUSE\n");
        // The driver is ready once the screen is blue.
        ASSERT_TRUE(within(20, [&] {
            const pc::PngPicture p = shot();
            return p.error.empty() && at(p, 0, 479) == 0x0000AA;
        })) << pc.screen();
        pc.click(std::atoi(c.x), std::atoi(c.y), c.button);
        ASSERT_TRUE(within(10, [&] { return !pc.read_file('C', "MOUSE.TXT").empty(); }));
        EXPECT_EQ(pc.read_file('C', "MOUSE.TXT"), c.said);
        pc.wait_idle();
    }
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}

// (The engine's BIOS calls no INT 1Bh for Ctrl+Break: only its runner can
// end a program on one.)
TEST_F(DosScreen, CtrlCFromCtlGoesToTheProgram) {
    put("BRKWAIT.COM", "breakwait");
    pc.write_file('C', "GO.BAT", "BRKWAIT\r\nIF ERRORLEVEL 2 ECHO Strg+C\r\n");
    ASSERT_TRUE(pc.boot());
    pc.type("GO\n");
    ASSERT_TRUE(within(20, [&] { return pc.file_exists('C', "READY.TXT"); }));
    pc.key("Ctrl+C");
    EXPECT_TRUE(pc.wait_for_text("Strg+C")) << pc.screen();
    pc.wait_idle();
    EXPECT_EQ(pc.shutdown(), 0) << pc.launcher_output();
}
