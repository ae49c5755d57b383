// Real DOS programs (small ones of tests/dos, assembled) run through the
// interpreter in the emulator engine, headless.
#include "tests/command/command_pc.hpp"
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include "services/services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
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
namespace {

// DIR's columns, the DOS names of a listing: "LANGER~1 TXT" is LANGER~1.TXT.
std::vector<std::string> dir_names(const std::string& listing) {
    std::vector<std::string> names;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 26 || line[0] == ' ') continue;
        std::string base = line.substr(0, 8), ext = line.substr(9, 3);
        while (!base.empty() && base.back() == ' ') base.pop_back();
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        if (base == "." || base == "..") continue;
        names.push_back(ext.empty() ? base : base + "." + ext);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DosProgram, DirShowsLongNamesByTheAliasesTheEngineShows) {
    const std::vector<std::vector<std::string>> sets = {
        {"Langer Name.txt", "langername.text", "Langername2.text", "langer name.txt"},
        {"vielenamen0.txt", "vielenamen1.txt", "vielenamen2.txt", "vielenamen10.txt",
         "vielenamen11.txt", "vielenamen3.txt", "vielenamen4.txt", "vielenamen5.txt",
         "vielenamen6.txt", "vielenamen7.txt", "vielenamen8.txt", "vielenamen9.txt"},
        {"aaa langer.txt", "sehr.langeendung", "abc.defg.hi", "Kurz.Txt", "ab cd", ".versteckt",
         "abcdefghij", "mit+plus.txt"},
    };
    int n = 0;
    for (const std::vector<std::string>& set : sets) {
        const std::string d = "D" + std::to_string(n++);
        put('C', d + "/LIST.COM", "list");
        for (const std::string& name : set) write_host_file('C', d + "/" + name, name);
        ASSERT_EQ(run("LIST > ..\\LIST.TXT", d), 0) << screen_text();
        ASSERT_EQ(run("DIR > ..\\DIR.TXT", d), 0) << screen_text();
        std::vector<std::string> engine;
        std::istringstream in(read_host_file('C', "LIST.TXT"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line != "." && line != "..") engine.push_back(line);
        }
        std::sort(engine.begin(), engine.end());
        EXPECT_EQ(dir_names(read_host_file('C', "DIR.TXT")), engine)
            << read_host_file('C', "DIR.TXT");
    }
    // Every command reaches a long name by its alias, a DOS program's redirection too.
    put('C', "UPPER.COM", "upper");
    write_host_file('C', "Ein langer Brief.txt", "hallo\r\n");
    struct Case {
        const char* line;
        const char* file;
        const char* content;
    } cases[] = {
        {"TYPE EINLAN~1.TXT > T.TXT", "T.TXT", "hallo\r\n"},
        {"COPY einlan~1.txt KOPIE.TXT", "KOPIE.TXT", "hallo\r\n"},
        {"UPPER < EINLAN~1.TXT > U.TXT", "U.TXT", "[]\r\nHALLO\r\n"},
        {"ECHO neu > EINLAN~1.TXT", "Ein langer Brief.txt", "neu \r\n"},
        {"REN EINLAN~1.TXT BRIEF.TXT", "BRIEF.TXT", "neu \r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line << "\n" << screen_text();
        EXPECT_EQ(read_host_file('C', c.file), c.content) << c.line;
    }
    EXPECT_FALSE(fs::exists(host_path('C', "EINLAN~1.TXT")));
    EXPECT_FALSE(fs::exists(host_path('C', "Ein langer Brief.txt")));
}

} // namespace
