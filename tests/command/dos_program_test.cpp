// Real DOS programs (small ones of tests/dos, assembled) run through the
// interpreter in the emulator engine, headless.
#include "tests/command/command_pc.hpp"
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include "pc/clock.hpp"
#include "pc/exec.hpp"
#include "pc/machine.hpp"
#include "services/dos_engine.hpp"
#include "services/services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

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

TEST_F(DosProgram, GetsNoneOfTheHostsOwnEnvironment) {
    put('C', "FACTS.COM", "facts");
    setenv("HOME", "/root", 1);
    setenv("SHELL", "/bin/bash", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/0", 1);
    write_host_file('C', "GO.BAT", "PROMPT $N$G\r\nSET TEMP=C:\\TMP\r\nSET HOME=C:\\\r\nFACTS\r\n");
    ASSERT_EQ(run("GO"), 0) << screen_text();
    const std::string facts = read_host_file('C', "FACTS.TXT");
    // What DOS itself would have, and what SET made, in that order; nothing else.
    EXPECT_EQ(facts, "C:\\\r\nCOMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\;C:\\SKAVO\r\nPROMPT=$N$G\r\n"
                     "TEMP=C:\\TMP\r\nHOME=C:\\\r\n");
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
    fs::create_directories(host_path('C', "\xC3\x84RGER")); // the engine sees its UTF-8 bytes
    const std::string deep = "EINS/ZWEI/DREI/VIER/FUENF/SECHS/SIEBEN/ACHT/NEUN/ZEHN/ELF/ZWOELF";
    fs::create_directories(host_path('C', deep));
    struct Case {
        const char* line;
        const char* cd;
        const char* message;
    } cases[] = {
        {"LANGERNAME\\TAIL 1", "",
         "DOS kann diesen Namen nicht erreichen: C:\\LANGERNAME\\TAIL.COM"},
        {"C:\\TAIL 1", "Ein langer Ordner",
         "DOS kann dieses Verzeichnis nicht erreichen: C:\\Ein langer Ordner"},
        {"C:\\TAIL 1", "\xC3\x84RGER", "DOS kann dieses Verzeichnis nicht erreichen: C:\\\x8eRGER"},
        {"C:\\TAIL 1", deep.c_str(),
         "DOS kann dieses Verzeichnis nicht erreichen: " // its first row
         "C:\\EINS\\ZWEI\\DREI\\VIER\\FUENF\\SECHS\\"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_NE(run(c.line, c.cd), 0) << c.line;
        EXPECT_TRUE(shows(c.message)) << screen_text();
    }
    // A link out of the drives: the engine cannot follow it, nor may the
    // program run in C:\ instead, whether the way there is known or not.
    const fs::path outside = fs::path(host_path('C', "")).parent_path() / "draussen";
    fs::create_directories(outside);
    fs::copy_file(test_program("tail.com"), outside / "TAIL.COM");
    fs::create_directory_symlink(outside, host_path('C', "RAUS"));
    for (const bool is_way_known : {false, true}) {
        clear_screen();
        if (is_way_known) setenv("PWD", host_path('C', "RAUS").c_str(), 1);
        EXPECT_NE(run("C:\\TAIL 1", "RAUS"), 0);
        EXPECT_TRUE(shows(is_way_known ? "DOS kann dieses Verzeichnis nicht erreichen: C:\\RAUS"
                                       : "DOS kann dieses Verzeichnis nicht erreichen: C:\\"))
            << screen_text();
        setenv("PWD", host_path('C', "").c_str(), 1);
    }
    EXPECT_FALSE(fs::exists(outside / "TAIL.TXT"));
    // Never in another directory than the one asked.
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

// Where a program lies along a PATH; "" when nowhere.
std::string find_program(const std::string& path, const std::string& name) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

TEST_F(DosProgram, SaysWhatIsMissingWithoutTheEngine) {
    put('C', "TAIL.COM", "tail");
    const std::string path = std::getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    const int code = run("TAIL 0");
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(code, 0);
    // One line, wider than the screen's 80 columns.
    const std::string all = "DOS-Programme brauchen dosbox bubblewrap xvfb: apt-get install "
                            "dosbox bubblewrap xvfb";
    EXPECT_TRUE(shows(all.substr(0, 80)) && shows(all.substr(80))) << screen_text();

    // The engine and its sandbox there, its X server not.
    const fs::path bin = host_path('A', "bin");
    fs::create_directories(bin);
    for (const char* tool : {"dosbox", "bwrap"})
        if (const std::string at = find_program(path, tool); !at.empty())
            fs::create_symlink(at, bin / tool);
    clear_screen();
    setenv("PATH", bin.c_str(), 1);
    const int without_screen = run("TAIL 0");
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(without_screen, 0);
    EXPECT_TRUE(shows("DOS-Programme brauchen xvfb: apt-get install xvfb")) << screen_text();
}

TEST_F(DosProgram, WhatItPrintedStaysOnTheScreenBelowWhatWasThere) {
    put('C', "HELLO.COM", "hello");
    put('C', "GRAPHIC.COM", "graphic");
    print_line("vorher");
    ASSERT_EQ(run("HELLO"), 0) << screen_text();
    const std::vector<std::string> rows = screen();
    ASSERT_EQ(rows[0], "vorher") << screen_text();
    EXPECT_EQ(rows[1], "Hallo von DOS") << screen_text();
    // The BIOS's yellow on blue, cell by cell as the program wrote it.
    for (const int x : {0, 8}) {
        std::set<int> colours;
        for (int y = 32; y < 48; ++y)
            for (int dx = 0; dx < 8; ++dx) colours.insert(pixel(x + dx, y));
        EXPECT_EQ(colours, (std::set<int>{1, 14})) << "cell at x " << x;
    }
    EXPECT_EQ(shared().video.cursor_row, 4);
    EXPECT_EQ(shared().video.cursor_column, 1);

    // After a graphics mode, the text the program left.
    ASSERT_EQ(run("GRAPHIC"), 0) << screen_text();
    EXPECT_TRUE(shows("Nach der Grafik")) << screen_text();
}

TEST_F(DosProgram, AResidentProgramStaysForTheNext) {
    put('C', "TSR.COM", "tsr");
    put('C', "TSRCHECK.COM", "tsrcheck");
    EXPECT_EQ(run("TSRCHECK"), 0) << screen_text();
    EXPECT_TRUE(shows("not resident")) << screen_text();
    EXPECT_EQ(run("TSR"), 0) << screen_text();
    EXPECT_EQ(run("TSRCHECK"), 1) << screen_text();
    EXPECT_TRUE(shows("resident")) << screen_text();
}

// The engine's host pid, as its home records it.
pid_t engine_pid() {
    std::ifstream in(std::string(std::getenv("SKAVO_MACHINE")) + ".engine/engine");
    long group = 0, sandbox = 0, start = 0, engine = 0;
    in >> group >> sandbox >> start >> engine;
    return pid_t(engine);
}

// The largest block a program gets, in paragraphs, as MEMORY.COM says it.
int paragraphs_in(const std::string& text) {
    return std::atoi(text.c_str());
}

// The engine alone, as dosbox starts a program from its own shell.
std::string bare_engine_says(const std::string& dir, const std::string& program) {
    std::ofstream(dir + "/bare.conf") << "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
                                      << "[autoexec]\nmount c " << dir << "\nc:\n"
                                      << program << " > OUT.TXT\nexit\n";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const pid_t pid =
        pc::spawn_program("/usr/bin/dosbox", {"dosbox", "-conf", dir + "/bare.conf"}).pid;
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_GT(pid, 0);
    if (pid > 0) pc::wait_program(pid);
    std::ifstream in(dir + "/OUT.TXT");
    std::string text;
    std::getline(in, text);
    return text;
}

TEST_F(DosProgram, GetsAsMuchMemoryAsFromTheEngineAlone) {
    put('C', "MEMORY.COM", "memory");
    ASSERT_EQ(run("MEMORY > M.TXT"), 0) << screen_text();
    const int here = paragraphs_in(read_host_file('C', "M.TXT"));
    const std::string bare_dir = host_path('A', "");
    put('A', "MEMORY.COM", "memory");
    const int bare = paragraphs_in(bare_engine_says(bare_dir, "MEMORY"));
    ASSERT_GT(bare, 30000);
    // Within 1 KB: the hand-over's own PSP, code, stack and environment.
    EXPECT_GE(here, bare - 64) << here << " paragraphs here, " << bare << " from the engine alone";
    // And so again for a later program of the same engine.
    ASSERT_EQ(run("MEMORY > M.TXT"), 0) << screen_text();
    EXPECT_EQ(paragraphs_in(read_host_file('C', "M.TXT")), here);
}

TEST_F(DosProgram, GetsTheHostsDateAndItsFileControlBlocksAsDosParsesThem) {
    put('C', "TODAY.COM", "today");
    put('C', "FCBS.COM", "fcbs");
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    ASSERT_EQ(run("TODAY > T.TXT"), 0) << screen_text();
    EXPECT_EQ(read_host_file('C', "T.TXT"), std::string(date) + "\r\n");
    // ",", ";" and "=" separate names as blanks do, so the second name is B.
    ASSERT_EQ(run("FCBS a,b;c=d > F.TXT"), 0) << screen_text();
    EXPECT_EQ(read_host_file('C', "F.TXT"), "[A          ][B          ]\r\n");
}

// Two interpreters at once: the engine takes one program at a time, each whole.
TEST_F(DosProgram, ProgramsOfTwoInterpretersAtOnceRunOneAfterTheOther) {
    put('C', "A/TAIL.COM", "tail");
    put('C', "B/TAIL.COM", "tail");
    std::vector<pid_t> started;
    for (const char* dir : {"A", "B"}) {
        fs::current_path(host_path('C', dir));
        for (int i = 0; i < 3; ++i)
            started.push_back(
                pc::spawn_program(SKAVO_BIN_DIR "/command",
                                  {"C:\\COMMAND.COM", "/C", "TAIL " + std::to_string(10 + i)})
                    .pid);
    }
    fs::current_path(host_path('C', ""));
    for (size_t i = 0; i < started.size(); ++i)
        EXPECT_EQ(pc::wait_program(started[i]), 10 + int(i % 3)) << screen_text();
    for (const char* dir : {"A", "B"})
        EXPECT_TRUE(read_host_file('C', std::string(dir) + "/TAIL.TXT").starts_with(" 1")) << dir;
}

TEST_F(DosProgram, OneThatHangsEndsTwoSecondsAfterABreakAndTheNextRuns) {
    put('C', "FOREVER.COM", "forever");
    put('C', "TAIL.COM", "tail");
    write_host_file('C', "HANG.BAT", "FOREVER\r\nECHO weiter\r\n");
    start({"/C", "HANG"});
    ASSERT_TRUE(within(30, [&] { return pc::is_engine_program_running(shared()); }))
        << screen_text();
    const uint32_t changes = shared().engine_link.changes;
    const int64_t asked = pc::monotonic_ns();
    pc::request_engine_break(shared());
    EXPECT_EQ(finish_within(30'000'000'000), 130); // as any program a break ends
    EXPECT_GE(pc::monotonic_ns() - asked, int64_t(services::kBreakGrace_ms) * 1'000'000);
    EXPECT_TRUE(shows("DOS-Programm abgebrochen: C:\\FOREVER.COM")) << screen_text();
    EXPECT_FALSE(shows("weiter")) << screen_text(); // the batch ends with it
    EXPECT_FALSE(pc::is_engine_program_running(shared()));
    EXPECT_NE(shared().engine_link.changes, changes);
    EXPECT_EQ(run("TAIL 3"), 3) << screen_text();
}

// The engine's own keys (Ctrl+F9) or a crash end the engine under a running program.
TEST_F(DosProgram, AnEngineThatEndsUnderItsProgramSaysSoAndTheNextGetsAFreshOne) {
    put('C', "FOREVER.COM", "forever");
    put('C', "TAIL.COM", "tail");
    start({"/C", "FOREVER"});
    ASSERT_TRUE(within(30, [&] { return pc::is_engine_program_running(shared()); }))
        << screen_text();
    ASSERT_GT(engine_pid(), 0);
    ASSERT_EQ(kill(engine_pid(), SIGKILL), 0);
    EXPECT_EQ(finish_within(30'000'000'000), 1);
    EXPECT_TRUE(shows("DOS-Programm abgebrochen: C:\\FOREVER.COM")) << screen_text();
    EXPECT_FALSE(shows("DOS-Programm kann nicht gestartet werden: C:\\FOREVER.COM"));
    EXPECT_EQ(run("TAIL 2"), 2) << screen_text();
}

TEST_F(DosProgram, ARunnerKilledOutrightTakesItsProgramWithIt) {
    put('C', "FOREVER.COM", "forever");
    put('C', "TAIL.COM", "tail");
    start({"/C", "FOREVER"});
    ASSERT_TRUE(within(30, [&] { return pc::is_engine_program_running(shared()); }))
        << screen_text();
    const pid_t engine = engine_pid();
    ASSERT_GT(engine, 0);
    EXPECT_EQ(finish_within(0), -1); // killed
    EXPECT_FALSE(pc::is_engine_program_running(shared()));
    EXPECT_TRUE(within(10, [&] { return pc::process_fields(engine).empty(); }));
    EXPECT_EQ(run("TAIL 4"), 4) << screen_text();
}

TEST_F(DosProgram, TheEnginesOwnDriveHoldsNoMoreThanItsHandOver) {
    put('C', "FILL.COM", "fill");
    put('C', "TAIL.COM", "tail");
    EXPECT_EQ(run("FILL"), 1) << screen_text(); // the disk is full for it
    // Nothing of it on the host (but the X server's frame buffer, of a size
    // of its own), and the engine goes on.
    const std::string home = std::string(std::getenv("SKAVO_MACHINE")) + ".engine";
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        if (!e.path().string().starts_with(home + "/screen/")) {
            EXPECT_LT(e.is_regular_file() ? e.file_size() : 0, 100'000u) << e.path();
        }
    }
    EXPECT_EQ(run("TAIL 6"), 6) << screen_text();
}

TEST(DosProgramOnAPc, AnEndlessOneEndsWithThePcAndLeavesNothing) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    fs::copy_file(Scenario::test_program("forever.com"), pc.host_path('C', "FOREVER.COM"));
    const std::string home = pc.machine_path() + ".engine";
    const auto is_running = [&] {
        // the interpreter, its watcher, the sandbox and the engine
        return fs::exists(home) && processes_of(pc.machine_path()).size() >= 4;
    };
    pc.type("FOREVER\n");
    EXPECT_TRUE(within(30, is_running));
    pc.shutdown();
    EXPECT_TRUE(within(2, [&] { return processes_of(pc.machine_path()).empty(); }));
    EXPECT_FALSE(fs::exists(home));
}

// SIGTERM (as closing the window or ctl off ends the launcher) and SIGKILL.
TEST(DosProgramOnAPc, EndingTheLauncherLeavesNoEngineAndNoFileOfIt) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        Scenario pc;
        ASSERT_TRUE(pc.boot());
        fs::copy_file(Scenario::test_program("tail.com"), pc.host_path('C', "TAIL.COM"));
        const std::string home = pc.machine_path() + ".engine";
        pc.type("TAIL 5\n");
        // The engine kept, stopped: the sandbox and the engine.
        const auto is_kept = [&] {
            const std::vector<pid_t> now = processes_of(pc.machine_path());
            return fs::exists(home + "/engine") &&
                   std::count_if(now.begin(), now.end(), [](pid_t pid) {
                       return pc::process_fields(pid).starts_with("T");
                   }) == 2;
        };
        ASSERT_TRUE(within(30, is_kept)) << pc.screen();
        ASSERT_EQ(kill(pc.launcher_pid(), signal), 0);
        pc.wait_for_exit();
        EXPECT_TRUE(within(5, [&] { return processes_of(pc.machine_path()).empty(); })) << signal;
        if (signal == SIGKILL) {
            // What the launcher could not remove, the next one on the machine file does.
            ASSERT_TRUE(pc.boot());
            EXPECT_FALSE(fs::exists(home + "/engine"));
            pc.shutdown();
        }
        EXPECT_FALSE(fs::exists(home)) << signal;
    }
}

// A launcher killed outright on a machine file of its own leaves the file and
// the engine's home; no later launcher takes the file, so the next one's
// start removes the home (a running PC's stays).
TEST(DosProgramOnAPc, AStartRemovesTheEngineHomesOfLaunchersGone) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string private_dir = runtime && *runtime && fs::is_directory(runtime)
                                        ? std::string(runtime) + "/skavo"
                                        : "/tmp/skavo-" + std::to_string(getuid());
    const std::string stale = private_dir + "/machine-gone-" + std::to_string(getpid()) + ".engine";
    Scenario running;
    ASSERT_TRUE(running.boot());
    // The running PC's machine file under a name of the private directory too.
    const std::string named = private_dir + "/machine-live-" + std::to_string(getpid());
    std::error_code linked;
    fs::create_hard_link(running.machine_path(), named, linked);
    fs::create_directories(named + ".engine");
    fs::create_directories(stale + "/conf");
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    EXPECT_FALSE(fs::exists(stale));
    if (!linked) {
        EXPECT_TRUE(fs::exists(named + ".engine"));
    }
    pc.shutdown();
    running.shutdown();
    fs::remove(named, linked);
    fs::remove_all(named + ".engine", linked);
    std::error_code ec;
    fs::remove_all(stale, ec);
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
