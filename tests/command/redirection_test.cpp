// Redirection and pipes for internal commands, Skavo programs and DOS
// programs, through the built interpreter on a headless PC.
#include "tests/command/command_pc.hpp"

#include "services/services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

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
    struct Case {
        const char* line;
        int status;
        const char* file; // C:'s file and what it holds after the line
        std::string content;
        const char* shown = nullptr;
    } cases[] = {
        {"ECHO hallo welt > OUT.TXT", 0, "OUT.TXT", "hallo welt \r\n"}, // the blank stays
        {"ECHO hallo>OUT.TXT", 0, "OUT.TXT", "hallo\r\n"},
        {"ECHO noch eins>>OUT.TXT", 0, "OUT.TXT", "hallo\r\nnoch eins\r\n"},
        {"ECHO klein>out.txt", 0, "OUT.TXT", "klein\r\n"}, // the spelling that exists
        {"ECHO neu >>NEU.TXT", 0, "NEU.TXT", "neu \r\n"},
        {">LEER.TXT ECHO vorn", 0, "LEER.TXT", "vorn\r\n"},
        {"ECHO x > SUB\\IN.TXT", 0, "SUB/IN.TXT", "x \r\n"},
        {"FILTER < BRIEF.TXT", 2, "BRIEF.TXT", "erste zeile\r\nzweite\r\n", "2: ZWEITE"},
        {"FILTER <BRIEF.TXT >F.TXT", 2, "F.TXT", "1: ERSTE ZEILE\r\n2: ZWEITE\r\n2 Zeilen\r\n"},
        {"ECHO \"a > b\" | FILTER", 1, "OUT.TXT", "klein\r\n", "1: \"A > B\""},
        {"VER | FILTER | FILTER > F.TXT", 3, "F.TXT",
         "1: 1: \r\n2: 2: SKAVO DOS VERSION 1.0\r\n3: 2 ZEILEN\r\n3 Zeilen\r\n"},
        {"ECHO weg > NUL", 0, "NUL", "<fehlt>"},
        {"FILTER < NUL", 0, "NUL", "<fehlt>", "0 Zeilen"},
        {"ECHO x > CON", 0, "CON", "<fehlt>", "x"},
        {"REM > REM.TXT", 0, "REM.TXT", ""},             // an empty file, as on DOS
        {"REM a | ECHO nie", 0, "OUT.TXT", "klein\r\n"}, // a remark runs no pipe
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
            EXPECT_EQ(screen_text().find_first_not_of('\n'), std::string::npos) << c.line << "\n"
                                                                                << screen_text();
        }
    }
    EXPECT_FALSE(host_file_exists('C', "out.txt"));
}

TEST_F(Redirection, RedirectsABatchAndTheCommandsInIt) {
    write_host_file('C', "T.BAT", "@ECHO OFF\r\nECHO eins\r\nECHO zwei > ZWEI.TXT\r\nVER\r\n");
    EXPECT_EQ(run("T > T.TXT"), 0);
    EXPECT_EQ(file("T.TXT"), "eins\r\n\r\nSkavo DOS Version 1.0\r\n");
    EXPECT_EQ(file("ZWEI.TXT"), "zwei \r\n");
    // DATE asks for a new date; a line from a pipe keeps it.
    clear_screen();
    EXPECT_EQ(run("ECHO.|DATE"), 0);
    EXPECT_NE(screen_text().find("Aktuelles Datum: "), std::string::npos) << screen_text();
}

TEST_F(Redirection, AFullDiskIsSaid) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", host_path('C', "VOLL.TXT"));
    EXPECT_EQ(run("VER > VOLL.TXT"), 1);
    EXPECT_TRUE(shows("Diskette/Festplatte voll")) << screen_text();
}

// A file size limit (ulimit -f) for the interpreters started meanwhile: a
// write past it fails with EFBIG, the full disk a user may set.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        is_set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool is_set() const { return is_set_; }

  private:
    rlimit old_{};
    sighandler_t old_handler_;
    bool is_set_ = false;
};

constexpr int64_t kEnd_ns = 20'000'000'000; // far more than any case here takes

TEST_F(Redirection, AFullDiskOrAFileOntoItselfEndsTheWriting) {
    constexpr rlim_t kRoom = 1 << 20;
    fs::create_symlink("/dev/zero", host_path('C', "ZERO"));
    write_host_file('C', "F.TXT", "alt\r\n");
    write_host_file('C', "B.TXT", "abc\r\n");
    for (const char* name : {"GROSS1.BIN", "GROSS2.BIN"})
        write_host_file('C', name, std::string(kRoom + 1, 'g'));
    make_host_directory('C', "SUB");
    const std::string kFull = "Diskette/Festplatte voll";
    const std::string kItself = "Eingabe- und Ausgabedatei sind gleich - ";
    const struct Case {
        const char* line;
        std::string shown;
        const char* file; // what it holds after the line, "" when it is cut at the room
        const char* content;
    } cases[] = {
        {"TYPE ZERO > F.TXT", kFull, "F.TXT", ""},
        {"TYPE ZERO | FILTER", kFull, "F.TXT", ""},
        {"COPY ZERO CON > F.TXT", kFull, "F.TXT", ""},
        {"COPY ZERO F.TXT", kFull, "F.TXT", ""}, // the old one stays, as a failed copy leaves it
        {"TYPE B.TXT >> B.TXT", kItself + "B.TXT", "B.TXT", "abc\r\n"},
        {"FILTER < B.TXT >> B.TXT", kItself + "B.TXT", "B.TXT", "abc\r\n"},
        {"FILTER < B.TXT > B.TXT", kItself + "B.TXT", "B.TXT", "abc\r\n"},
        // The refusal on the screen; COPY's count is its output.
        {"COPY B.TXT CON >> B.TXT", kItself + "C:\\B.TXT", "B.TXT",
         "abc\r\n        0 Datei(en) kopiert\r\n"},
    };
    const FileSizeLimit limit(kRoom);
    if (!limit.is_set()) GTEST_SKIP() << "no file size limit may be set";
    for (const Case& c : cases) {
        clear_screen();
        start({"/C", c.line});
        EXPECT_EQ(finish_within(kEnd_ns), 1) << c.line;
        EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
        EXPECT_FALSE(shows("0 Zeilen")) << c.line << ": the pipe went on\n" << screen_text();
        EXPECT_LE(fs::file_size(host_path('C', c.file)), kRoom) << c.line;
        if (*c.content) {
            EXPECT_EQ(file(c.file), c.content) << c.line;
        }
    }
    // COPY stops at the first file that finds no room, as DOS does.
    clear_screen();
    EXPECT_EQ(run("COPY GROSS?.BIN SUB"), 1);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kFull), 1) << screen_text();
    EXPECT_TRUE(shows("        0 Datei(en) kopiert")) << screen_text();
    EXPECT_TRUE(fs::is_empty(host_path('C', "SUB")));
    // Nothing of the pipes is left behind.
    for (const auto& entry : fs::directory_iterator(host_path('C', "")))
        EXPECT_TRUE(std::string("ZERO F.TXT B.TXT GROSS1.BIN GROSS2.BIN SUB FILTER.EXE "
                                "COMMAND.COM machine")
                        .find(entry.path().filename().string()) != std::string::npos)
            << entry.path();
}

TEST_F(Redirection, AFifoIsRefusedAndNothingWaitsForIt) {
    ASSERT_EQ(mkfifo(host_path('C', "FIFO").c_str(), 0600), 0);
    const struct Case {
        const char* line;
        int status;
        const char* shown;
    } cases[] = {
        {"DIR > FIFO", 1, "Zugriff verweigert"},
        {"ECHO x >> FIFO", 1, "Zugriff verweigert"},
        {"FILTER < FIFO", 1, "Zugriff verweigert"},
        {"TYPE FIFO", 0, nullptr}, // read at once: with no writer it is empty
    };
    for (const Case& c : cases) {
        clear_screen();
        start({"/C", c.line});
        EXPECT_EQ(finish_within(kEnd_ns), c.status) << c.line;
        if (c.shown) {
            EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
        }
    }
}

// The pipe's file where DOS keeps it: the directory TEMP names on a drive of
// the PC, else the current directory; a program's input names it.
TEST_F(Redirection, APipesFileIsInTempOrTheCurrentDirectory) {
    unsetenv("TEMP");
    make_host_directory('C', "TMP");
    make_host_directory('C', "SUB");
    make_host_directory('A', "TMP");
    write_host_file('C', "WHERE.COM",
                    "#!/bin/sh\nprintf '%s' \"$SKAVO_INPUT\" > \"" + host_path('C', "WHERE.OUT") +
                        "\"\n");
    chmod(host_path('C', "WHERE.COM").c_str(), 0755);
    setenv("SKAVO_READ_ONLY_DRIVES", "A", 1);
    const struct Case {
        const char* temp; // "" unset
        const char* cd;   // on C:
        std::string dir;  // where the file was
    } cases[] = {
        {"", "", host_path('C', "")},
        {"", "SUB", host_path('C', "SUB")},
        {"C:\\TMP", "SUB", host_path('C', "TMP")},
        {"\\tmp", "", host_path('C', "TMP")},
        {"C:\\FEHLT", "SUB", host_path('C', "SUB")},
        {"A:\\TMP", "", host_path('C', "")}, // read-only
    };
    for (const Case& c : cases) {
        write_host_file('C', "P.BAT",
                        "@ECHO OFF\r\nSET TEMP=" + std::string(c.temp) +
                            "\r\nECHO x | C:\\WHERE\r\n");
        EXPECT_EQ(run("C:\\P", c.cd), 0) << c.temp;
        const fs::path used = file("WHERE.OUT");
        EXPECT_EQ(used.parent_path(), fs::path(c.dir).lexically_normal()) << c.temp;
        const std::string name = used.filename().string();
        EXPECT_EQ(name.size(), 8u) << name;
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos)
            << name;
        EXPECT_FALSE(fs::exists(used)) << used << " is left";
    }
    unsetenv("SKAVO_READ_ONLY_DRIVES");
}

class DosRedirection : public Redirection {
  protected:
    // The base constructor has run by now, so FILTER.EXE is on the drive too, as the pipe case
    // needs.
    DosRedirection() { fs::copy_file(test_program("upper.com"), host_path('C', "UPPER.COM")); }
};

TEST_F(DosRedirection, ADosProgramGetsItsStreamsAndItsTailWithoutThem) {
    write_host_file('C', "IN.TXT", "abc\r\ndef\r\n");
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
        // Through pipes, temporary files in the current directory.
        {"ECHO hallo | UPPER x | FILTER > F.TXT", "F.TXT", "1: [ X]\r\n2: HALLO \r\n2 Zeilen\r\n",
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
