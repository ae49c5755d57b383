/*
 * Tests the PC without a window from outside: what its prompt answers, what the remote-control
 * verbs do and which exit statuses skavo gives. A test fills the drives of its own Scenario, boots
 * it, sends lines, keys or ctl calls, and then reads text rows, pixels, the machine file or the
 * result of a call. The order counts: files are in place before the boot, and after raw keys a
 * test waits for idleness, a text or the exit before it checks anything.
 */
#include "tests/support/scenario.hpp"

#include "pc/frame.hpp"
#include "pc/machine.hpp"
#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(Launcher, BootsToThePromptAndAnswersVerAndDir) {
    Scenario pc;
    pc.write_file('C', "README.TXT", "hallo\r\n");
    pc.make_directory('C', "SKAVO");
    ASSERT_TRUE(pc.boot());
    EXPECT_EQ(pc.text()[0], "C:\\>");

    pc.type_line("VER");
    EXPECT_TRUE(pc.shows("Skavo DOS Version 1.0")) << pc.screen();
    pc.type_line("dir");
    // The 7 is the size in bytes: five letters plus CR and LF. The name is padded to eight columns
    // before the extension.
    EXPECT_TRUE(pc.shows_part("README   TXT             7 ")) << pc.screen();
    EXPECT_TRUE(pc.shows_part("SKAVO           <DIR>  ")) << pc.screen();
    EXPECT_TRUE(pc.shows("C:\\>")) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0);
}

TEST(Launcher, AProgramFromThePromptDrawsAndReturns) {
    Scenario pc;
    // The program lies in C:\SKAVO while the prompt stays at C:\, so DRAW starts only if the name
    // is looked up beyond the current directory.
    pc.link_program('C', "SKAVO/DRAW.EXE", Scenario::test_program("prog_draw"));
    ASSERT_TRUE(pc.boot());
    pc.type_line("DRAW");
    EXPECT_EQ(pc.pixel(150, 120), 14);
    // A pixel that must still be 0: a screen filled with colour 14 throughout would pass the check
    // above, but not this one.
    EXPECT_EQ(pc.pixel(200, 120), 0);
    EXPECT_TRUE(pc.shows("gezeichnet")) << pc.screen();
    const std::vector<std::string> rows = pc.text();
    // Back at the prompt, after the blank line DOS leaves below what it wrote.
    EXPECT_EQ(rows[2], "") << pc.screen();
    EXPECT_EQ(rows[3], "C:\\>") << pc.screen();
}

TEST(Launcher, RefusesUnknownNamesAndTexts) {
    Scenario pc;
    pc.write_file('C', "SPIEL.BAS", "10 PRINT 1\r\n");
    ASSERT_TRUE(pc.boot());
    pc.type_line("NIRGENDS");
    EXPECT_TRUE(pc.shows("Befehl oder Dateiname nicht gefunden")) << pc.screen();
    // The file exists, so the answer differs from that for an unknown name: found, but not
    // something to run.
    pc.type_line("SPIEL.BAS");
    EXPECT_TRUE(pc.shows("Kein ausfuehrbares Programm: SPIEL.BAS")) << pc.screen();
    pc.type_line("B:");
    EXPECT_TRUE(pc.shows("Ungueltiges Laufwerk")) << pc.screen();
    pc.type_line("A:");
    EXPECT_TRUE(pc.shows("A:\\>")) << pc.screen();
}

TEST(Launcher, OffEndsItAndRemovesTheMachineFile) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    struct stat st {};
    // Must come before "off", which takes the file away. The mask drops the file-type bits; 0600
    // lets only the owner read and write.
    ASSERT_EQ(stat(pc.machine_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(pc.ctl({"off"}).status, 0);
    EXPECT_EQ(pc.wait_for_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(pc.machine_path()));
}

TEST(Launcher, ExitAtThePromptSwitchesThePcOff) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    pc.type("EXIT");
    pc.key("Enter");
    EXPECT_EQ(pc.wait_for_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(pc.machine_path()));
}

TEST(Launcher, RunsTheStartCommandAndKeepsThePrompt) {
    Scenario pc;
    pc.make_directory('C', "SKAVO");
    pc.write_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nECHO nicht mit Startbefehl\r\n");
    ASSERT_TRUE(pc.boot("CD SKAVO"));
    // Row 0 settles two things: AUTOEXEC.BAT did not run, as its text would stand here, and the CD
    // took effect in the same interpreter that now prompts.
    EXPECT_EQ(pc.text()[0], "C:\\SKAVO>") << pc.screen();
}

TEST(Launcher, RunsAutoexecWithoutAStartCommand) {
    Scenario pc;
    pc.write_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nECHO Guten Tag\r\n");
    ASSERT_TRUE(pc.boot());
    const std::vector<std::string> rows = pc.text();
    EXPECT_EQ(rows[0], "Guten Tag") << pc.screen();
    EXPECT_EQ(rows[1], "C:\\>") << pc.screen();
}

TEST(Launcher, RefusesATakenMachineFileAndBadOptions) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    // Never booted: it only lends a valid C: directory, so that the taken machine file is the one
    // thing left to refuse.
    Scenario second;
    const std::string skavo = Scenario::built_program("skavo");
    const std::string cmd = skavo + " --headless --machine " + pc.machine_path() +
                            " --drive C=" + second.host_path('C') + " 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_TRUE(std::filesystem::exists(pc.machine_path())); // the running PC keeps it
    // Status 2 stands for a refused command line, against 1 above for a valid one that could not
    // be carried out.
    for (const char* bad : {" --scale 0", " --drive C", " --drive C=/nicht/da", " --bogus"})
        EXPECT_EQ(WEXITSTATUS(std::system((skavo + bad + " 2>/dev/null").c_str())), 2) << bad;
}

TEST(RemoteControl, MovesPressesAndReportsThePointer) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    // The fields are x, y, held buttons and visibility. The pointer starts in the middle of 640 by
    // 480.
    EXPECT_EQ(pc.ctl({"pointer"}).out, "320 240 0 hidden\n");
    EXPECT_EQ(pc.ctl({"move", "10", "479"}).status, 0);
    EXPECT_EQ(pc.ctl({"down", "right"}).status, 0);
    EXPECT_EQ(pc.ctl({"pointer"}).out, "10 479 2 hidden\n");
    EXPECT_EQ(pc.ctl({"move", "20", "480"}).status, 2); // refused, so nothing moves
    EXPECT_EQ(pc.ctl({"pointer"}).out, "10 479 2 hidden\n");
    // Buttons add up as bits, left 1 and right 2: right alone gave 2, left joins to make 3, and
    // releasing right leaves 1.
    EXPECT_EQ(pc.ctl({"down", "left"}).status, 0);
    EXPECT_EQ(pc.ctl({"up", "right"}).status, 0);
    EXPECT_EQ(pc.ctl({"pointer"}).out, "10 479 1 hidden\n");
    // A click moves, presses and releases its own button only, so the left one, still held, keeps
    // the report at 1.
    EXPECT_EQ(pc.ctl({"click", "639", "0", "right"}).status, 0);
    EXPECT_EQ(pc.ctl({"pointer"}).out, "639 0 1 hidden\n");
}

TEST(RemoteControl, TypesKeysAndTicksTheManualClock) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    // The literal is split before the "e" because a hex escape swallows every hex digit after it:
    // \x9Fe would be read as one character.
    pc.type("ECHO Gr\xC3\xBC\xC3\x9F"
            "e");
    pc.key("Left"); // extended keys edit nothing at the prompt
    pc.key("Enter");
    pc.wait_idle();
    EXPECT_TRUE(pc.shows("Gr\xC3\xBC\xC3\x9F"
                         "e"))
        << pc.screen();
    // More than the 16-key buffer holds: type waits for the prompt to take them.
    const std::string long_line = "ECHO " + std::string(60, 'z');
    pc.type_line(long_line);
    // 65 characters went in; substr(5) cuts off "ECHO ", and all 60 letters must come back, none
    // lost to a full buffer.
    EXPECT_TRUE(pc.shows(long_line.substr(5))) << pc.screen();
    EXPECT_EQ(pc.ctl({"key", "F12", "Home", "pgdn", "Esc"}).status, 0);
    EXPECT_EQ(pc.ctl({"tick", "182"}).status, 0);
    EXPECT_EQ(pc.ctl({"wait", "--polls", "3"}).status, 0);
}

TEST(RemoteControl, BreakEndsARunningBatch) {
    Scenario pc;
    pc.write_file('C', "LOOP.BAT", "@ECHO OFF\r\n:A\r\nGOTO A\r\n");
    ASSERT_TRUE(pc.boot());
    pc.type("LOOP");
    pc.key("Enter");
    // The batch loops for ever, so no prompt returns to wait for; the question's text is what
    // shows that Break has arrived.
    pc.key("Break");
    ASSERT_TRUE(pc.wait_for_text("Stapelverarbeitung abbrechen (J/N)?")) << pc.screen();
    pc.type("J");
    pc.wait_idle();
    EXPECT_TRUE(pc.shows("C:\\>")) << pc.screen();
}

TEST(RemoteControl, TheShotIsVideoMemory) {
    Scenario pc;
    pc.link_program('C', "DRAW.EXE", Scenario::test_program("prog_draw"));
    ASSERT_TRUE(pc.boot());
    pc.type_line("DRAW");
    const std::string png = pc.host_path('A', "shot.png");
    ASSERT_EQ(pc.ctl({"shot", png}).status, 0);
    const pc::PngPicture picture = pc::read_png(png);
    ASSERT_TRUE(picture.error.empty()) << picture.error;
    const std::vector<uint32_t>& argb = picture.argb;
    const int w = picture.width, h = picture.height;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // Attaches the test itself to the running PC's memory. Nothing is typed after the shot, so
    // both sides should hold the same picture.
    const pc::Machine machine = pc::Machine::attach(pc.machine_path());
    int differing = 0;
    // Video memory holds palette indices, the PNG colours: each index goes through the palette
    // first, and the mask leaves alpha out. Pixel (150, 120) is entry 120 * 640 + 150 = 76950.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += (argb[size_t(y * w + x)] & 0xFFFFFF) !=
                         (pc::kVgaPalette[pc::pixel(machine.block().video, x, y)] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}

// One ctl call and its exit status: 2 when the words themselves are refused, 1 when a well-formed
// request cannot be carried out.
struct BadUse {
    std::vector<std::string> args;
    int status;
};

TEST(RemoteControl, RefusesBadUseClearly) {
    // The manual clock is off here, which is why the well-formed "tick 5" below ends with 1.
    Scenario pc(
        Scenario::Options{.is_manual_clock = false, .is_headless = true, .launcher_args = {}});
    ASSERT_TRUE(pc.boot());
    const BadUse cases[] = {
        {{"move", "640", "0"}, 2},        {{"move", "1"}, 2},
        {{"down", "middle"}, 2},          {{"key", "Hyper"}, 2},
        {{"pixel", "-1", "0"}, 2},        {{"frobnicate"}, 2},
        {{"wait", "--polls"}, 2},         {{"tick", "5"}, 1},
        {{"shot", "/nicht/da/x.png"}, 1}, {{"type"}, 2},
    };
    for (const BadUse& c : cases) {
        const Scenario::Result r = pc.ctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_FALSE(r.err.empty()) << c.args[0];
    }
    const std::string skavo = Scenario::built_program("skavo");
    EXPECT_EQ(
        WEXITSTATUS(std::system((skavo + " ctl --machine /nicht/da text 2>/dev/null").c_str())), 1);
}

TEST(RemoteControl, WaitTimesOutWhenNothingPolls) {
    Scenario pc;
    // A host shell script under a DOS name, hence the execute bit below. It sleeps far longer than
    // the five waits of 0.3 s take together, and never asks for a key.
    pc.write_file('C', "SCHLAF.COM", "#!/bin/sh\nexec sleep 30\n");
    chmod(pc.host_path('C', "SCHLAF.COM").c_str(), 0755);
    ASSERT_TRUE(pc.boot());
    pc.type("SCHLAF");
    pc.key("Enter");
    // The first waits may still see the prompt poll before it takes the Enter.
    Scenario::Result r;
    // Stops at the first wait that times out, which is the status 1 checked next.
    for (int i = 0; i < 5 && r.status != 1; ++i) r = pc.ctl({"wait", "--timeout", "0.3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("after 0.3 s: the programs did not poll"), std::string::npos) << r.err;
    EXPECT_EQ(pc.shutdown(), 0); // the sleeping program ends with the PC
}

} // namespace

// Without a window the PC is silent: its programs get SDL's silent sound device.
TEST(Launcher, AHeadlessPcPlaysToTheSilentDevice) {
    // A value inherited from the caller could pass for the PC's own choice, so it is cleared
    // before the boot.
    unsetenv("SDL_AUDIODRIVER");
    Scenario pc;
    pc.write_file('C', "TREIBER.BAT", "@ECHO OFF\r\nECHO Treiber %SDL_AUDIODRIVER%.\r\n");
    ASSERT_TRUE(pc.boot("TREIBER"));
    EXPECT_TRUE(pc.shows("Treiber dummy.")) << pc.screen();
}
