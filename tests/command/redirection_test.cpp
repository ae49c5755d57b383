// Redirection and pipes for internal commands, Skavo programs and DOS
// programs, through the built interpreter on a headless PC.
#include "tests/command/command_pc.hpp"

#include "services/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class Redirection : public CommandPc {
  protected:
    Redirection() { link('C', "FILTER.EXE", test_program("prog_filter")); }
    std::string file(std::string_view relative) {
        // A missing file reads as a text of its own, so one column of the tables can expect either
        // contents or absence.
        return host_file_exists('C', relative) ? read_host_file('C', relative) : "<fehlt>";
    }
};

TEST_F(Redirection, SendsOutputToFilesAndTakesInputFromThem) {
    write_host_file('C', "BRIEF.TXT", "erste zeile\r\nzweite\r\n");
    make_host_directory('C', "SUB");
    // The cases share one drive and build on each other, so their order matters: OUT.TXT is
    // written, replaced, appended to, and then must stay "klein" through the refusals. FILTER's
    // status is the number of lines it read, and a pipeline gives the status of its last program.
    // VER writes an empty line and its version, two lines; the first FILTER adds its count, so the
    // second reads three and ends with 3.
    struct Case {
        const char* line;
        int status;
        const char* file; // C:'s file and what it holds after the line
        std::string content;
        const char* shown = nullptr;
    } cases[] = {
        {"ECHO hallo welt > OUT.TXT", 0, "OUT.TXT", "hallo welt\r\n"},
        {"ECHO hallo>OUT.TXT", 0, "OUT.TXT", "hallo\r\n"},
        {"ECHO noch eins>>OUT.TXT", 0, "OUT.TXT", "hallo\r\nnoch eins\r\n"},
        {"ECHO klein>out.txt", 0, "OUT.TXT", "klein\r\n"}, // the spelling that exists
        {"ECHO neu >>NEU.TXT", 0, "NEU.TXT", "neu\r\n"},
        {">LEER.TXT ECHO vorn", 0, "LEER.TXT", "vorn\r\n"},
        {"ECHO x > SUB\\IN.TXT", 0, "SUB/IN.TXT", "x\r\n"},
        {"FILTER < BRIEF.TXT", 2, "BRIEF.TXT", "erste zeile\r\nzweite\r\n", "2: ZWEITE"},
        {"FILTER <BRIEF.TXT >F.TXT", 2, "F.TXT", "1: ERSTE ZEILE\r\n2: ZWEITE\r\n2 Zeilen\r\n"},
        {"ECHO \"a > b\" | FILTER", 1, "OUT.TXT", "klein\r\n", "1: \"A > B\""},
        {"VER | FILTER | FILTER > F.TXT", 3, "F.TXT",
         "1: 1: \r\n2: 2: SKAVO DOS VERSION 1.0\r\n3: 2 ZEILEN\r\n3 Zeilen\r\n"},
        {"ECHO weg > NUL", 0, "NUL", "<fehlt>"},
        {"FILTER < NUL", 0, "NUL", "<fehlt>", "0 Zeilen"},
        {"ECHO x > CON", 0, "CON", "<fehlt>", "x"},
        {"REM > REM.TXT", 0, "REM.TXT", "<fehlt>"},
        // Refusals: the command does not run.
        {"ECHO x >", 1, "OUT.TXT", "klein\r\n", "Syntaxfehler"},
        {"ECHO x | ", 1, "OUT.TXT", "klein\r\n", "Syntaxfehler"},
        {"| ECHO x", 1, "OUT.TXT", "klein\r\n", "Syntaxfehler"},
        {"FILTER < FEHLT.TXT > F2.TXT", 1, "F2.TXT", "<fehlt>", "Datei nicht gefunden - FEHLT.TXT"},
        {"FILTER < SUB", 1, "OUT.TXT", "klein\r\n", "Datei nicht gefunden - SUB"},
        {"ECHO x > NIX\\A.TXT", 1, "NIX", "<fehlt>", "Pfad nicht gefunden"},
        {"ECHO x > SUB", 1, "OUT.TXT", "klein\r\n", "Zugriff verweigert"},
        {"ECHO x > PRN", 1, "PRN", "<fehlt>", "Geraet nicht bereit - PRN"},
        {"ECHO x > A*.TXT", 1, "OUT.TXT", "klein\r\n", "Ungueltiger Dateiname"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(run(c.line), c.status) << c.line << "\n" << screen_text();
        EXPECT_EQ(file(c.file), c.content) << c.line;
        if (c.shown) {
            EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
        } else {
            // A case with no text to show must leave the screen blank: redirected output may not
            // appear there as well.
            EXPECT_EQ(screen_text().find_first_not_of('\n'), std::string::npos) << c.line << "\n"
                                                                                << screen_text();
        }
    }
    // Writing to out.txt must have gone into the OUT.TXT already there, not into a second file
    // beside it.
    EXPECT_FALSE(host_file_exists('C', "out.txt"));
}

TEST_F(Redirection, RedirectsABatchAndTheCommandsInIt) {
    // The command's own redirection wins over the batch's: "zwei" goes to ZWEI.TXT alone, while
    // the lines around it land in T.TXT. VER brings the empty line before its version.
    write_host_file('C', "T.BAT", "@ECHO OFF\r\nECHO eins\r\nECHO zwei > ZWEI.TXT\r\nVER\r\n");
    EXPECT_EQ(run("T > T.TXT"), 0);
    EXPECT_EQ(file("T.TXT"), "eins\r\n\r\nSkavo DOS Version 1.0\r\n");
    EXPECT_EQ(file("ZWEI.TXT"), "zwei\r\n");
    // DATE asks for a new date; a line from a pipe keeps it.
    clear_screen();
    // ECHO. sends an empty line down the pipe, which DATE takes as its answer, so the test does
    // not wait for a key.
    EXPECT_EQ(run("ECHO.|DATE"), 0);
    EXPECT_NE(screen_text().find("Aktuelles Datum: "), std::string::npos) << screen_text();
}

TEST_F(Redirection, AFullDiskIsSaid) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full can be opened but fails each write for want of room, so the error comes while VER
    // writes, not when the file is opened.
    fs::create_symlink("/dev/full", host_path('C', "VOLL.TXT"));
    EXPECT_EQ(run("VER > VOLL.TXT"), 1);
    EXPECT_TRUE(shows("Datentraeger voll")) << screen_text();
}

class DosRedirection : public Redirection {
  protected:
    // The base constructor has run by now, so FILTER.EXE is on the drive too, as the pipe case
    // needs.
    DosRedirection() { fs::copy_file(test_program("upper.com"), host_path('C', "UPPER.COM")); }
};

TEST_F(DosRedirection, ADosProgramGetsItsStreamsAndItsTailWithoutThem) {
    write_host_file('C', "IN.TXT", "abc\r\ndef\r\n");
    // UPPER writes its command tail in brackets, then its input in capitals. The tail keeps the
    // blank after the program's name and the quoted signs, but loses the redirections and the
    // blanks before them; with nothing else on the line it is empty, "[]". The second case appends
    // to the first one's OUT.TXT, so the order must stay. In the pipe, FILTER turns "[ x]" into "[
    // X]" and counts two lines, hence status 2.
    struct Case {
        const char* line;
        const char* file;
        std::string content;
        int status = 0;
    } cases[] = {
        {"UPPER eins \"a > b | c\" < IN.TXT > OUT.TXT", "OUT.TXT",
         "[ eins \"a > b | c\"]\r\nABC\r\nDEF\r\n"},
        {"UPPER<IN.TXT>>OUT.TXT", "OUT.TXT",
         "[ eins \"a > b | c\"]\r\nABC\r\nDEF\r\n[]\r\nABC\r\nDEF\r\n"},
        // Through pipes, temporary files outside the drives.
        {"ECHO hallo | UPPER x | FILTER > F.TXT", "F.TXT", "1: [ X]\r\n2: HALLO\r\n2 Zeilen\r\n",
         2},
        // A file the engine reaches by no DOS name.
        {"UPPER < IN.TXT > LANGENAME.TEXT", "LANGENAME.TEXT", "[]\r\nABC\r\nDEF\r\n"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(run(c.line), c.status) << c.line << "\n" << screen_text();
        EXPECT_EQ(file(c.file), c.content) << c.line;
    }
}

} // namespace
