// Real DOS programs (small ones of tests/dos, assembled) run through the
// interpreter in the emulator engine, headless.
#include "tests/command/command_pc.hpp"
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include "services/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class DosProgram : public CommandPc {
  protected:
    void put(char drive, std::string_view at, std::string_view fixture) {
        const fs::path to = host_path(drive, at);
        fs::create_directories(to.parent_path());
        fs::copy_file(test_program(std::string(fixture) + ".com"), to,
                      fs::copy_options::overwrite_existing);
    }
};

TEST_F(DosProgram, GetsItsTailByteForByteAndGivesItsReturnCode) {
    put('C', "TAIL.COM", "tail");
    const char* tails[] = {
        " 42",
        " 7  two  blanks\tand a tab",
        " 3 \"quoted > not | redirected\" 100% %PATH% ^x",
        "",
    };
    for (const char* tail : tails) {
        const std::string line = std::string("TAIL") + tail;
        const int code = run(line);
        EXPECT_EQ(read_host_file('C', "TAIL.TXT"), tail) << line;
        EXPECT_EQ(code, std::atoi(tail)) << line;
    }
    write_host_file('C', "ERR.BAT", "TAIL 42\r\nIF ERRORLEVEL 42 ECHO zweiundvierzig\r\n");
    run("ERR");
    EXPECT_TRUE(shows("zweiundvierzig")) << screen_text();
}

TEST_F(DosProgram, GetsTheEnvironmentAndTheCurrentDirectory) {
    put('C', "SPIELE/FACTS.COM", "facts");
    write_host_file('C', "GO.BAT", "SET SPIEL=Hoehle\r\nCD SPIELE\r\nFACTS\r\n");
    ASSERT_EQ(run("GO"), 0) << screen_text();
    const std::string facts = read_host_file('C', "FACTS.TXT");
    EXPECT_TRUE(facts.starts_with("C:\\SPIELE\r\n")) << facts;
    for (const char* expected :
         {"\r\nSPIEL=Hoehle\r\n", "\r\nPATH=C:\\;C:\\SKAVO\r\n", "\r\nCOMSPEC=C:\\COMMAND.COM\r\n"})
        EXPECT_NE(facts.find(expected), std::string::npos) << expected << " in " << facts;
    EXPECT_EQ(facts.find("SKAVO_"), std::string::npos) << facts;
}

TEST_F(DosProgram, WritesIntoTheDrivesInTheSpellingThatExists) {
    put('A', "TAIL.COM", "tail");
    write_host_file('C', "tail.txt", "old");
    ASSERT_EQ(run("A:\\TAIL 5 neu"), 5) << screen_text();
    EXPECT_EQ(read_host_file('C', "tail.txt"), " 5 neu");
    EXPECT_FALSE(fs::exists(host_path('C', "TAIL.TXT")));
}

TEST_F(DosProgram, RefusesWhatTheEngineCannotReach) {
    put('C', "LANGERNAME/TAIL.COM", "tail");
    put('C', "TAIL.COM", "tail");
    fs::create_directories(host_path('C', "Ein langer Ordner"));
    struct Case {
        const char* line;
        const char* cd;
        const char* message;
    } cases[] = {
        {"LANGERNAME\\TAIL 1", "",
         "DOS kann diesen Namen nicht erreichen: C:\\LANGERNAME\\TAIL.COM"},
        {"C:\\TAIL 1", "Ein langer Ordner",
         "DOS kann dieses Verzeichnis nicht erreichen: C:\\Ein langer Ordner"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_NE(run(c.line, c.cd), 0) << c.line;
        EXPECT_TRUE(shows(c.message)) << screen_text();
    }
    EXPECT_FALSE(fs::exists(host_path('C', "TAIL.TXT")));
}

TEST_F(DosProgram, CannotWriteAReadOnlyDriveNorLeaveTheDrives) {
    put('A', "TAIL.COM", "tail");
    put('C', "ESCAPE.COM", "escape");
    setenv("SKAVO_READ_ONLY_DRIVES", "A", 1);
    write_host_file('C', "RO.BAT",
                    "A:\r\nTAIL 9\r\nIF ERRORLEVEL 9 ECHO geschrieben\r\n"
                    "IF ERRORLEVEL 1 ECHO verweigert\r\n");
    run("RO");
    unsetenv("SKAVO_READ_ONLY_DRIVES");
    EXPECT_TRUE(shows("verweigert")) << screen_text();
    EXPECT_FALSE(shows("geschrieben")) << screen_text();
    EXPECT_FALSE(fs::exists(host_path('A', "TAIL.TXT")));

    EXPECT_EQ(run("ESCAPE"), 0) << screen_text();
    EXPECT_FALSE(fs::exists(host_path('C', "LEAK.TXT")));
}

TEST_F(DosProgram, TakesOnlyEngineSettingsFromItsOwnFile) {
    put('C', "SPIEL/XMS.COM", "xms");
    EXPECT_EQ(run("SPIEL\\XMS"), 1) << screen_text(); // the engine's default has XMS
    write_host_file('C', "SPIEL/xms.dbx",
                    "[autoexec]\r\necho x > C:\\HACK.TXT\r\n"
                    "[dosbox]\r\ncaptures=/etc\r\n"
                    "[dos]\r\nxms = false\r\n");
    EXPECT_EQ(run("SPIEL\\XMS"), 0) << screen_text();
    EXPECT_FALSE(fs::exists(host_path('C', "HACK.TXT")));
}

TEST_F(DosProgram, SaysWhatIsMissingWithoutTheEngine) {
    put('C', "TAIL.COM", "tail");
    const std::string path = std::getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    const int code = run("TAIL 0");
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(
        shows("DOS-Programme brauchen dosbox bubblewrap: apt-get install dosbox bubblewrap"))
        << screen_text();
}

// The scratch room the launcher gave the PC's programs, from one of them.
std::string scratch_of(const std::string& machine) {
    for (const pid_t pid : processes_of(machine)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::string entry;
        while (std::getline(in, entry, '\0'))
            if (entry.starts_with("SKAVO_SCRATCH=")) return entry.substr(14);
    }
    return "";
}

TEST(DosProgramOnAPc, AnEndlessOneEndsWithThePcAndLeavesNothing) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    fs::copy_file(Scenario::test_program("forever.com"), pc.host_path('C', "FOREVER.COM"));
    const std::string scratch = scratch_of(pc.machine_path());
    ASSERT_FALSE(scratch.empty());
    const auto is_running = [&] {
        std::error_code ec;
        return fs::directory_iterator(scratch, ec) != fs::directory_iterator() &&
               processes_of(pc.machine_path()).size() >=
                   4; // launcher, interpreter, sandbox, engine
    };
    pc.type("FOREVER\n");
    EXPECT_TRUE(within(10, is_running));
    pc.shutdown();
    EXPECT_TRUE(within(2, [&] { return processes_of(pc.machine_path()).empty(); }));
    EXPECT_FALSE(fs::exists(scratch));
}

} // namespace
