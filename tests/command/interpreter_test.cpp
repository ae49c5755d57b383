#include "tests/command/command_pc.hpp"

#include "pc/charset.hpp"
#include "services/services.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace {

class Interpreter : public CommandPc {};

void make_executable(const std::string& path) {
    chmod(path.c_str(), 0755);
}

struct Refusal {
    const char* line;
    const char* message;
};

TEST_F(Interpreter, RefusesInItsOwnWords) {
    write_host_file('C', "TEST.BAS", "10 PRINT \"HALLO\"\r\n");
    make_executable(host_path('C', "TEST.BAS")); // an x bit makes no text a program
    make_host_directory('C', "SKAVO");
    const Refusal cases[] = {
        {"FOO", "Befehl oder Dateiname nicht gefunden"},
        {"C:\\NIX\\FOO", "Befehl oder Dateiname nicht gefunden"},
        {"TEST.BAS", "Kein ausfuehrbares Programm: TEST.BAS"},
        {"Q:", "Ungueltiges Laufwerk"},
        {"DIR Q:\\", "Ungueltiges Laufwerk"},
        {"CD NIRGENDS", "Ungueltiges Verzeichnis"},
        {"TYPE FEHLT.TXT", "Datei nicht gefunden"},
        {"TYPE SKAVO", "Zugriff verweigert"},
        {"TYPE", "Erforderlicher Parameter fehlt"},
        {"DEL NICHTS.*", "Datei nicht gefunden"},
        {"DEL NIX\\A.TXT", "Pfad nicht gefunden"},
        {"MD SKAVO", "Verzeichnis kann nicht erstellt werden"},
        {"DIR *.XYZ", "Datei nicht gefunden"},
    };
    for (const Refusal& c : cases) {
        clear_screen();
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_TRUE(shows(c.message)) << c.line << "\n" << screen_text();
    }
}

TEST_F(Interpreter, AnswersInternalCommands) {
    EXPECT_EQ(run("VER"), 0);
    EXPECT_TRUE(shows("Skavo DOS Version 1.0")) << screen_text();
    EXPECT_EQ(run("ECHO Hallo  Welt"), 0);
    EXPECT_TRUE(shows("Hallo  Welt")) << screen_text();
    EXPECT_EQ(run("echo"), 0);
    EXPECT_TRUE(shows("ECHO ist eingeschaltet")) << screen_text();
    make_host_directory('C', "SKAVO/SYSTEM");
    EXPECT_EQ(run("CD", "SKAVO"), 0);
    EXPECT_TRUE(shows("C:\\SKAVO")) << screen_text();
    EXPECT_EQ(run("CLS"), 0);
    for (const std::string& row : screen()) EXPECT_EQ(row, "");
}

// The row that starts so, or "".
std::string row_starting(const std::vector<std::string>& rows, std::string_view start) {
    for (const std::string& row : rows)
        if (row.starts_with(start)) return row;
    return "";
}

TEST_F(Interpreter, ListsADirectory) {
    write_host_file('C', "README.TXT", "hallo\r\n");
    write_host_file('C', "ZAHLEN.DAT", std::string(1234, 'x'));
    write_host_file('C', "Ein langer Name.text", "");
    make_host_directory('C', "SKAVO");
    std::filesystem::remove(host_path('C', "COMMAND.COM"));
    const std::filesystem::file_time_type then =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(host_path('C', "README.TXT"), then);
    const std::time_t when =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(then));
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m.%y", &local);
    char clock[8];
    std::snprintf(clock, sizeof clock, "%d:%02d", local.tm_hour, local.tm_min);

    EXPECT_EQ(run("DIR"), 0);
    std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], " Datentraeger in Laufwerk C: hat keine Bezeichnung");
    EXPECT_TRUE(rows[2].starts_with(" Datentraegernummer: ")) << screen_text();
    EXPECT_EQ(rows[2].size(), 30u) << screen_text(); // "1A2B-3C4D"
    EXPECT_EQ(rows[2][25], '-') << screen_text();
    rows.erase(rows.begin() + 2); // the rest as without it
    EXPECT_EQ(rows[2], " Verzeichnis von C:\\");
    EXPECT_EQ(rows[3], "");
    EXPECT_TRUE(rows[4].starts_with("SKAVO           <DIR>      ")) << screen_text();
    EXPECT_TRUE(rows[5].starts_with("EINLAN~1 TEX             0 ")) << screen_text();
    EXPECT_TRUE(rows[5].ends_with("  Ein langer Name.text")) << screen_text();
    EXPECT_EQ(rows[6], "README   TXT             7 " + std::string(stamp) + " " +
                           std::string(6 - std::strlen(clock), ' ') + clock)
        << screen_text();
    EXPECT_TRUE(rows[7].starts_with("ZAHLEN   DAT         1.234 ")) << screen_text();
    EXPECT_EQ(rows[8], "        3 Datei(en)                1.241 Bytes");
    EXPECT_TRUE(rows[9].starts_with("        1 Verzeichnis(se) ")) << screen_text();
    EXPECT_TRUE(rows[9].ends_with(" Bytes frei")) << screen_text();
    EXPECT_EQ(rows[9].size(), rows[8].size() + 5) << screen_text();

    clear_screen();
    EXPECT_EQ(run("DIR *.TXT"), 0);
    rows = screen();
    EXPECT_NE(row_starting(rows, "README   TXT             7"), "") << screen_text();
    EXPECT_EQ(row_starting(rows, "ZAHLEN"), "") << screen_text();
    EXPECT_EQ(row_starting(rows, "        1 Datei(en)"),
              "        1 Datei(en)                    7 Bytes");
    EXPECT_TRUE(row_starting(rows, "        0 Verzeichnis(se)").ends_with(" Bytes frei"));

    // A subdirectory lists . and .. first.
    clear_screen();
    EXPECT_EQ(run("DIR SKAVO"), 0);
    rows = screen();
    EXPECT_TRUE(rows[5].starts_with(".               <DIR>")) << screen_text();
    EXPECT_TRUE(rows[6].starts_with("..              <DIR>")) << screen_text();
    EXPECT_EQ(row_starting(rows, "        0 Datei(en)"),
              "        0 Datei(en)                    0 Bytes");
}

TEST_F(Interpreter, TypesATextFile) {
    write_host_file('C', "BRIEF.TXT", "Erste Zeile\r\nA\tB\r\nLetzte\x1AVersteckt\r\n");
    EXPECT_EQ(run("TYPE BRIEF.TXT"), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "Erste Zeile");
    EXPECT_EQ(rows[1], "A       B");
    EXPECT_EQ(rows[2], "Letzte");
    EXPECT_EQ(rows[3], "");
}

TEST_F(Interpreter, MakesDirectoriesAndDeletesFiles) {
    EXPECT_EQ(run("MD NEU"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(host_path('C', "NEU")));
    write_host_file('C', "NEU/A.TMP", "a");
    write_host_file('C', "NEU/B.TMP", "b");
    write_host_file('C', "NEU/C.TXT", "c");
    make_host_directory('C', "NEU/D.TMP");
    EXPECT_EQ(run("DEL NEU\\*.TMP"), 0);
    EXPECT_FALSE(host_file_exists('C', "NEU/A.TMP"));
    EXPECT_FALSE(host_file_exists('C', "NEU/B.TMP"));
    EXPECT_TRUE(host_file_exists('C', "NEU/C.TXT"));
    EXPECT_TRUE(std::filesystem::is_directory(host_path('C', "NEU/D.TMP")));
}

TEST_F(Interpreter, StartsAProgramWithTheRestOfTheLineAndNoShell) {
    link('C', "ARGS.EXE", test_program("prog_args"));
    // Only ">c" is taken out, as DOS takes a redirection: its output goes to C.
    EXPECT_EQ(run("ARGS a;echo b>c $(x) * %PATH%"), 3); // the program's own status
    EXPECT_EQ(read_host_file('C', "ARGS.TXT"), "C:\\ARGS.EXE\na;echo\nb\n$(x)\n*\n%PATH%\n");
    EXPECT_EQ(read_host_file('C', "c"), "");
}

TEST_F(Interpreter, NamesTheSignalThatEndedAProgram) {
    link('C', "CRASH.EXE", test_program("prog_crash"));
    EXPECT_EQ(run("CRASH"), 128 + SIGSEGV);
    EXPECT_NE(screen_text().find("Programm abgebrochen (Signal 11): CRASH"), std::string::npos)
        << screen_text();
    // A program that ends with such a status by itself has not crashed.
    write_host_file('C', "ENDE.COM", "#!/bin/sh\nexit 139\n");
    make_executable(host_path('C', "ENDE.COM"));
    clear_screen();
    EXPECT_EQ(run("ENDE"), 139);
    EXPECT_EQ(screen_text().find("abgebrochen"), std::string::npos) << screen_text();
}

TEST_F(Interpreter, LooksUpNamesInOrderThenAlongTheSearchPath) {
    link('C', "SKAVO/X.COM", test_program("prog_args"));
    write_host_file('C', "SKAVO/X.BAT", "@ECHO aus der Stapeldatei\r\n");
    EXPECT_EQ(run("X"), 3);
    EXPECT_EQ(read_host_file('C', "ARGS.TXT"), "C:\\SKAVO\\X.COM\n");
    EXPECT_EQ(run("x.bat"), 0);
    EXPECT_TRUE(shows("aus der Stapeldatei")) << screen_text();

    // From another directory, C:\SKAVO is on the search path; a path is not searched.
    make_host_directory('C', "ANDERS");
    EXPECT_EQ(run("X eins", "ANDERS"), 3);
    EXPECT_EQ(read_host_file('C', "ANDERS/ARGS.TXT"), "C:\\SKAVO\\X.COM\neins\n");
    EXPECT_EQ(run("ANDERS\\X"), 1);
}

TEST_F(Interpreter, StartsHostScripts) {
    write_host_file('C', "SCRIPT.COM", "#!/bin/sh\nprintf '%s\\n' \"$@\" > SCRIPT.OUT\n");
    make_executable(host_path('C', "SCRIPT.COM"));
    EXPECT_EQ(run("SCRIPT eins zwei"), 0);
    EXPECT_EQ(read_host_file('C', "SCRIPT.OUT"), "eins\nzwei\n");
}

TEST_F(Interpreter, RunsABatchFileLineByLine) {
    link('C', "ARGS.EXE", test_program("prog_args"));
    make_host_directory('C', "SKAVO");
    write_host_file('C', "START.BAT", "CD \\SKAVO\r\nECHO laeuft\r\n@ARGS aus %1 %2\r\n");
    EXPECT_EQ(run("START eins"), 3);
    const std::vector<std::string> rows = screen();
    // Each echoed line after the line end DOS writes before a prompt.
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "C:\\>CD \\SKAVO");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "C:\\SKAVO>ECHO laeuft");
    EXPECT_EQ(rows[4], "laeuft");
    EXPECT_EQ(rows[5], "");
    EXPECT_EQ(read_host_file('C', "SKAVO/ARGS.TXT"), "C:\\ARGS.EXE\naus\neins\n");
}

TEST_F(Interpreter, BatchEchoOffAndHandOverToAnotherBatch) {
    write_host_file('C', "A.BAT", "@ECHO OFF\r\nECHO eins\r\nB\r\nECHO nie\r\n");
    write_host_file('C', "B.BAT", "ECHO zwei\r\n");
    EXPECT_EQ(run("A"), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "eins");
    EXPECT_EQ(rows[1], "zwei");
    EXPECT_EQ(rows[2], "");
}

TEST_F(Interpreter, EchoSwitchesOnlyForTheWordOnOrOff) {
    write_host_file('C', "E.BAT", "@ECHO O F F\r\nECHO eins\r\n@echo  Off\r\nECHO zwei\r\n");
    EXPECT_EQ(run("E"), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "O F F");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], "C:\\>ECHO eins");
    EXPECT_EQ(rows[3], "eins");
    EXPECT_EQ(rows[4], "zwei");
    EXPECT_EQ(rows[5], "");
}

TEST_F(Interpreter, ScrollsAtTheBottom) {
    std::string batch = "@ECHO OFF\r\n";
    for (int i = 1; i <= 35; ++i) batch += "ECHO Zeile " + std::to_string(i) + "\r\n";
    write_host_file('C', "VIEL.BAT", batch);
    EXPECT_EQ(run("VIEL"), 0);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[28], "Zeile 35");
    EXPECT_EQ(rows[0], "Zeile 7");
    EXPECT_EQ(rows[29], "");
}

TEST_F(Interpreter, SurvivesOddLines) {
    const char* lines[] = {
        "",
        "   ",
        "\\",
        ":",
        "C:\\..\\..\\..",
        "CD ..\\..\\..",
        "DIR \\\\",
        "TYPE C:\\",
        "\x01\x02\xFF",
        "DEL",
        "MD",
        "DIR C:\\NIX\\*.*",
        "CD\\",
        "ECHO.",
        "@",
        "A:B:C:",
        "TYPE A:",
        "DEL *.*\\..",
    };
    for (const char* line : lines) {
        const int status = run(line);
        EXPECT_TRUE(status == 0 || status == 1) << "'" << line << "' gave " << status;
    }
    EXPECT_TRUE(host_file_exists('C', "COMMAND.COM")); // DEL *.*\.. deleted nothing outside
    EXPECT_EQ(run(std::string(124, 'X')), 1);
}

TEST_F(Interpreter, PromptEchoesEditsAndRunsLinesUntilExit) {
    start();
    wait_idle();
    EXPECT_EQ(screen()[0], "C:\\>");
    type("VEX\b");
    wait_idle();
    EXPECT_EQ(screen()[0], "C:\\>VE");
    type("R\r");
    wait_idle();
    EXPECT_TRUE(shows("C:\\>VER")) << screen_text();
    EXPECT_TRUE(shows("Skavo DOS Version 1.0")) << screen_text();
    EXPECT_EQ(screen()[4], "C:\\>");
    type("nichts da\x1b"
         "CD\r");
    wait_idle();
    EXPECT_EQ(screen()[4], "C:\\>CD");
    EXPECT_EQ(screen()[5], "C:\\");
    type("EXIT\r");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Interpreter, PromptFollowsACommandAfterALineEndAsOnDos) {
    start();
    wait_idle();
    type("ECHO a\r\r");
    wait_idle();
    std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "C:\\>ECHO a");
    EXPECT_EQ(rows[1], "a");
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "C:\\>"); // an empty line runs nothing
    EXPECT_EQ(rows[4], "C:\\>");
    type("ECHO OFF\rECHO b\r"); // no prompt with ECHO OFF
    wait_idle();
    rows = screen();
    EXPECT_EQ(rows[4], "C:\\>ECHO OFF");
    EXPECT_EQ(rows[5], "ECHO b");
    EXPECT_EQ(rows[6], "b");
    EXPECT_EQ(rows[7], "");
    type("EXIT\r");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Interpreter, KeepsThePromptAfterTheStartCommand) {
    make_host_directory('C', "SKAVO");
    start({"/K", "CD SKAVO"});
    wait_idle();
    EXPECT_EQ(screen()[0], "C:\\SKAVO>");
    type("exit\r");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Interpreter, ProgramsDrawOnTheSameScreenAndTheDisplayStays) {
    link('C', "DRAW.EXE", test_program("prog_draw"));
    start();
    wait_idle();
    type("DRAW\r");
    wait_idle();
    EXPECT_EQ(pixel(150, 120), 14);
    EXPECT_EQ(pixel(99, 120), 0);
    EXPECT_TRUE(shows("gezeichnet")) << screen_text();
    EXPECT_TRUE(shows("C:\\>")) << screen_text();
    type("EXIT\r");
    EXPECT_EQ(finish(), 0);
}

} // namespace

namespace {
// Extended keys as the keyboard gives their scan codes.
constexpr uint8_t kF1 = 0x3B, kF3 = 0x3D, kHome = 0x47, kUp = 0x48, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kIns = 0x52, kDel = 0x53;
struct Step {
    const char* text; // typed, or nullptr for the key
    uint8_t key = 0;
};
} // namespace

TEST_F(Interpreter, RecallsAndEditsTypedLines) {
    write_host_file('C', "T.BAT", "@ECHO batch\r\n");
    start();
    wait_idle();
    type("ECHO eins\rECHO zwei\rECHO zwei\r");
    wait_idle();
    const auto k = [](uint8_t key) { return Step{nullptr, key}; };
    const struct {
        std::vector<Step> steps;
        const char* shown; // the line after the prompt
    } cases[] = {
        {{k(kUp)}, "ECHO zwei"},
        {{k(kUp), k(kUp)}, "ECHO eins"}, // the same line twice in a row is kept once
        {{k(kUp), k(kUp), k(kUp)}, "ECHO eins"},
        {{k(kUp), k(kUp), k(kDown)}, "ECHO zwei"},
        {{k(kUp), k(kDown)}, ""},
        {{k(kF3)}, "ECHO zwei"},
        {{k(kF1), k(kF1)}, "EC"},
        {{{"XY"}, k(kF3)}, "XYHO zwei"},
        {{k(kF3), k(kHome), {"X"}}, "XCHO zwei"}, // typed over
        {{k(kF3), k(kHome), k(kIns), {"X"}}, "XECHO zwei"},
        {{k(kF3), k(kLeft), k(kLeft), k(kLeft), k(kDel)}, "ECHO zei"},
        {{k(kF3), k(kLeft), {"\b"}}, "ECHO zwi"},
        {{k(kF3), k(kHome), k(kEnd), {"!"}}, "ECHO zwei!"},
        {{{"AB"}, k(kLeft), k(kRight), k(kRight)}, "ABH"}, // Right at the end copies
        {{k(kUp), {"\x1b"}, {"A"}}, "A"},
    };
    for (const auto& c : cases) {
        for (const Step& s : c.steps) {
            if (s.text)
                type(s.text);
            else
                press_key(s.key);
        }
        wait_idle();
        const std::string row = pc::text_row(shared().video, shared().video.cursor_row);
        EXPECT_EQ(row, std::string("C:\\>") + c.shown) << "case " << (&c - cases) << "\n"
                                                       << screen_text();
        type("\x1b");
    }
    // A recalled line runs; batch lines are not kept.
    press_key(kUp);
    press_key(kUp);
    type("\rT\r");
    wait_idle();
    EXPECT_TRUE(shows("eins")) << screen_text();
    EXPECT_TRUE(shows("batch")) << screen_text();
    press_key(kUp);
    wait_idle();
    EXPECT_EQ(pc::text_row(shared().video, shared().video.cursor_row), "C:\\>T");
    type("\x1b");
    // Sixty lines: the oldest fifty and more are still there.
    for (int i = 0; i < 60; ++i) type("REM " + std::to_string(i) + "\r");
    wait_idle();
    for (int i = 0; i < 55; ++i) press_key(kUp);
    wait_idle();
    EXPECT_EQ(pc::text_row(shared().video, shared().video.cursor_row), "C:\\>REM 5");
    // Another interpreter keeps its own.
    type("\x1b"
         "COMMAND\r");
    wait_idle();
    press_key(kUp);
    wait_idle();
    EXPECT_EQ(pc::text_row(shared().video, shared().video.cursor_row), "C:\\>");
    type("EXIT\rEXIT\r");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Interpreter, ListsBareRecursiveSortedAndByAttribute) {
    std::filesystem::remove(host_path('C', "COMMAND.COM"));
    const auto put = [&](const char* name, const char* content, int days_old) {
        write_host_file('C', name, content);
        std::filesystem::last_write_time(host_path('C', name),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(24 * days_old));
    };
    put("A.TXT", "aaa", 30);
    put("B.DAT", "b", 20);
    put("C.TXT", "cc", 10);
    put("SUB/D.TXT", "dddd", 5);
    put("SUB/TIEF/E.TXT", "e", 5);
    std::filesystem::last_write_time(host_path('C', "SUB"),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(24 * 40));
    chmod(host_path('C', "C.TXT").c_str(), 0444);
    const struct {
        const char* line;
        std::vector<std::string> rows;
    } cases[] = {
        {"DIR /B", {"SUB", "A.TXT", "B.DAT", "C.TXT"}},
        {"DIR /B /O-N", {"SUB", "C.TXT", "B.DAT", "A.TXT"}},
        {"DIR /B /OS", {"SUB", "B.DAT", "C.TXT", "A.TXT"}},
        {"DIR /B /O:-S", {"A.TXT", "C.TXT", "B.DAT", "SUB"}},
        {"DIR /B /OE", {"SUB", "B.DAT", "A.TXT", "C.TXT"}},
        {"DIR /O-D /B", {"C.TXT", "B.DAT", "A.TXT", "SUB"}},
        {"DIR /B /A:D", {"SUB"}},
        {"DIR /B /A-D", {"A.TXT", "B.DAT", "C.TXT"}},
        {"DIR /B /AR", {"C.TXT"}},
        {"DIR /B/S *.TXT", {"C:\\A.TXT", "C:\\C.TXT", "C:\\SUB\\D.TXT", "C:\\SUB\\TIEF\\E.TXT"}},
        {"DIR /S /B SUB", {"C:\\SUB\\TIEF", "C:\\SUB\\D.TXT", "C:\\SUB\\TIEF\\E.TXT"}},
        {"DIR /OX", {"Ungueltiger Schalter - /OX"}},
        {"DIR /B /AH", {"Datei nicht gefunden"}},
    };
    for (const auto& c : cases) {
        clear_screen();
        run(c.line);
        const std::vector<std::string> rows = screen();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(rows[i], c.rows[i]) << c.line << "\n" << screen_text();
        EXPECT_EQ(rows[c.rows.size()], "") << c.line << "\n" << screen_text();
    }
    EXPECT_EQ(run("DIR /B > LISTE"), 0);
    EXPECT_EQ(read_host_file('C', "LISTE"), "SUB\r\nA.TXT\r\nB.DAT\r\nC.TXT\r\nLISTE\r\n");

    clear_screen();
    EXPECT_EQ(run("DIR /S *.TXT"), 0);
    std::vector<std::string> rows = screen();
    rows.erase(rows.begin() + 2); // the serial number
    EXPECT_EQ(rows[2], " Verzeichnis von C:\\");
    EXPECT_TRUE(rows[4].starts_with("A        TXT             3 ")) << screen_text();
    EXPECT_EQ(rows[6], "        2 Datei(en)                    5 Bytes") << screen_text();
    EXPECT_EQ(rows[8], " Verzeichnis von C:\\SUB") << screen_text();
    EXPECT_EQ(rows[13], " Verzeichnis von C:\\SUB\\TIEF") << screen_text();
    EXPECT_EQ(rows[18], "     Anzahl der angezeigten Dateien:") << screen_text();
    EXPECT_EQ(rows[19], "        4 Datei(en)                   10 Bytes") << screen_text();
    EXPECT_TRUE(rows[20].ends_with(" Bytes frei")) << screen_text();
}
