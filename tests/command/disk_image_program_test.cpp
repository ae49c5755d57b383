// A real DOS program reads a file from a CD image at D:: on the PC's kept
// engine when the PC has the image as a drive, and on an engine of its own
// when its settings file names the image, the kept engine staying for the
// others; an image it names that is not one is refused before it starts.
#include "tests/command/command_pc.hpp"
#include "tests/support/disk_image_fixtures.hpp"
#include "tests/support/processes.hpp"

#include "pc/engine_display.hpp"
#include "pc/machine.hpp"
#include "services/engine_link.hpp"
#include "services/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class DiskImageProgram : public CommandPc {
  protected:
    void SetUp() override {
        if (!has_host_program("dosbox") || !has_host_program("bwrap") || !has_host_program("Xvfb"))
            GTEST_SKIP() << "no dosbox, bwrap or Xvfb";
        cd_ = fs::path(host_path('C', "")).parent_path() / "erste.iso";
        if (!make_cd_image(cd_, {{"DATEN/GRUSS.TXT", "Hallo von der ersten CD\r\n"}}) ||
            !make_cd_image(host_path('C', "SPIEL/ZWEITE.ISO"),
                           {{"DATEN/GRUSS.TXT", "Hallo von der zweiten CD\r\n"}}))
            GTEST_SKIP() << "no xorriso";
        put("CDREAD.COM", "cdread");
        put("SPIEL/CDREAD.COM", "cdread");
        put("SPIEL/TAIL.COM", "tail");
    }
    void TearDown() override { unsetenv("SKAVO_DRIVE_IMAGES"); }
    void put(std::string_view at, std::string_view fixture) {
        const fs::path to = host_path('C', at);
        fs::create_directories(to.parent_path());
        fs::copy_file(test_program(std::string(fixture) + ".com"), to,
                      fs::copy_options::overwrite_existing);
    }
    // The kept engine as its home records it: its processes and their start.
    static std::string kept_engine() {
        std::ifstream in(services::engine_home() + "/engine");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool is_engine_alive(const std::string& record) {
        std::istringstream in(record);
        long long group = 0, sandbox = 0, start = 0;
        return bool(in >> group >> sandbox >> start) &&
               pc::is_running(pc::ProcessId{int32_t(sandbox), uint64_t(start)});
    }
    std::string cd_;
};

TEST_F(DiskImageProgram, ReadsTheCdAndTheFloppyOfThePcsDrivesOnTheKeptEngine) {
    const std::string floppy = fs::path(cd_).parent_path() / "disk.img";
    if (!make_floppy_image(floppy, {{"DISK.TXT", "Hallo von der Diskette\r\n"}}))
        GTEST_SKIP() << "no mtools";
    setenv("SKAVO_DRIVE_IMAGES", ("B=" + floppy + ";D=" + cd_).c_str(), 1);
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    EXPECT_TRUE(shows("Hallo von der ersten CD")) << screen_text();
    ASSERT_EQ(run("CDREAD B:\\DISK.TXT"), 0) << screen_text();
    EXPECT_TRUE(shows("Hallo von der Diskette")) << screen_text();
    const std::string kept = kept_engine();
    ASSERT_TRUE(is_engine_alive(kept));
    clear_screen();
    // A second program on the same engine, which reads the same CD.
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    EXPECT_TRUE(shows("Hallo von der ersten CD")) << screen_text();
    EXPECT_EQ(kept_engine(), kept);
}

// A cue sheet and its track beside it, under the name the sheet gives it:
// the track is the CD's data, as a data CD's .bin is.
TEST_F(DiskImageProgram, ReadsTheTrackACueSheetNames) {
    const fs::path dir = fs::path(cd_).parent_path() / "cue";
    fs::create_directories(dir);
    fs::copy_file(cd_, dir / "Spiel Track.BIN");
    std::ofstream(dir / "spiel.cue") << "FILE \"spiel track.bin\" BINARY\r\n"
                                        "  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
    setenv("SKAVO_DRIVE_IMAGES", ("D=" + (dir / "spiel.cue").string()).c_str(), 1);
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    EXPECT_TRUE(shows("Hallo von der ersten CD")) << screen_text();
}

TEST_F(DiskImageProgram, ReadsTheCdItsSettingsNameOnAnEngineOfItsOwn) {
    setenv("SKAVO_DRIVE_IMAGES", ("D=" + cd_).c_str(), 1);
    write_host_file('C', "SPIEL/CDREAD.DBX",
                    "[autoexec]\r\nimgmount d zweite.iso -t iso\r\necho x > C:\\HACK.TXT\r\n");
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    const std::string kept = kept_engine();
    ASSERT_TRUE(is_engine_alive(kept));
    for (const char* line : {"SPIEL\\CDREAD", "C:\\SPIEL\\CDREAD"}) {
        clear_screen();
        ASSERT_EQ(run(line), 0) << screen_text();
        EXPECT_TRUE(shows("Hallo von der zweiten CD")) << screen_text();
        // The kept engine lives on, the same, and its own is gone.
        EXPECT_EQ(kept_engine(), kept);
        EXPECT_TRUE(is_engine_alive(kept));
        EXPECT_FALSE(fs::exists(services::engine_home() + "/own-engine"));
        EXPECT_TRUE(fs::is_socket(pc::engine_x_socket(services::engine_home())));
    }
    clear_screen();
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    EXPECT_TRUE(shows("Hallo von der ersten CD")) << screen_text();
    EXPECT_EQ(kept_engine(), kept);
    EXPECT_FALSE(fs::exists(host_path('C', "HACK.TXT")));
}

TEST_F(DiskImageProgram, AnImageThatIsNoneIsRefusedBeforeTheProgramStarts) {
    const fs::path outside = fs::path(host_path('C', "")).parent_path() / "draussen.iso";
    fs::copy_file(host_path('C', "SPIEL/ZWEITE.ISO"), outside);
    fs::create_symlink(outside, host_path('C', "SPIEL/RAUS.ISO"));
    fs::create_symlink("/dev/zero", host_path('C', "SPIEL/NULL.ISO"));
    mkfifo(host_path('C', "SPIEL/ROHR.ISO").c_str(), 0600);
    write_host_file('C', "SPIEL/TEXT.TXT", "x");
    struct Case {
        const char* line;
        const char* said;
    } cases[] = {
        {"imgmount D FEHLT.ISO -t iso", "Abbild nicht gefunden: FEHLT.ISO"},
        {"imgmount D RAUS.ISO -t iso", "Abbild ausserhalb der Laufwerke: RAUS.ISO"},
        {"imgmount D NULL.ISO -t iso", "Kein Abbild, keine Datei: NULL.ISO"},
        {"imgmount D ROHR.ISO -t iso", "Kein Abbild, keine Datei: ROHR.ISO"},
        {"imgmount D TEXT.TXT -t iso", "Kein Abbild fuer -t iso: TEXT.TXT"},
        {"imgmount A ZWEITE.ISO -t floppy", "Kein Abbild fuer -t floppy: ZWEITE.ISO"},
        {"imgmount A ZWEITE.ISO -t iso", "CD-Abbild nur an D: bis Y:: ZWEITE.ISO"},
        {"imgmount D ..\\..\\..\\ZWEITE.ISO -t iso",
         "Abbild nicht gefunden: ..\\..\\..\\ZWEITE.ISO"},
        {"imgmount D ZWEITE.ISO -t hdd",
         "Ungueltige Zeile in TAIL.DBX: imgmount D ZWEITE.ISO -t hdd"},
        {"imgmount D ZWEITE.ISO", "Ungueltige Zeile in TAIL.DBX: imgmount D ZWEITE.ISO"},
    };
    for (const Case& c : cases) {
        write_host_file('C', "SPIEL/TAIL.DBX", std::string("[autoexec]\r\n") + c.line + "\r\n");
        clear_screen();
        EXPECT_EQ(run("SPIEL\\TAIL 5"), 1) << c.line;
        EXPECT_TRUE(shows(c.said)) << c.line << "\n" << screen_text();
        EXPECT_FALSE(fs::exists(host_path('C', "TAIL.TXT"))) << c.line;
        EXPECT_FALSE(fs::exists(host_path('C', "SPIEL/TAIL.TXT"))) << c.line;
    }
}

} // namespace

namespace {

// A runner killed outright while its program runs on an engine of its own:
// that engine goes with it, and the next program finds the kept one as it
// was, on the display it had.
TEST_F(DiskImageProgram, AKeptEngineSurvivesARunnerKilledOnItsOwnEngine) {
    setenv("SKAVO_DRIVE_IMAGES", ("D=" + cd_).c_str(), 1);
    put("SPIEL/FOREVER.COM", "forever");
    write_host_file('C', "SPIEL/FOREVER.DBX", "[autoexec]\r\nimgmount D ZWEITE.ISO -t iso\r\n");
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    const std::string kept = kept_engine();
    start({"/C", "SPIEL\\FOREVER"});
    ASSERT_TRUE(within(30, [&] { return pc::is_engine_program_running(shared()); }))
        << screen_text();
    EXPECT_TRUE(fs::exists(services::engine_home() + "/kept/x11"));
    EXPECT_EQ(finish_within(0), -1); // killed
    clear_screen();
    ASSERT_EQ(run("CDREAD"), 0) << screen_text();
    EXPECT_TRUE(shows("Hallo von der ersten CD")) << screen_text();
    EXPECT_EQ(kept_engine(), kept);
    EXPECT_FALSE(fs::exists(services::engine_home() + "/kept"));
    EXPECT_FALSE(fs::exists(services::engine_home() + "/own-engine"));
    // Its X server's socket and screen, where the window finds them.
    const std::string home = services::engine_home();
    EXPECT_TRUE(fs::is_socket(pc::engine_x_socket(home)));
    EXPECT_TRUE(fs::is_regular_file(pc::engine_frame_file(home)));
}

} // namespace
