// The second build: every program through the interpreter, and a second
// snapshot set in the current directory.
#include "tests/shell/desktop_scenario.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ::testing::StartsWith;

namespace fs = std::filesystem;

// Puts three entries on the desktop (a batch file, a program text and a program) and a test
// interpreter in the place of C:\COMMAND.COM. The tests read COMMANDS.TXT for what the interpreter
// was given and RECORD.TXT for what really ran.
class SecondBuild : public DesktopScenario {
  protected:
    void SetUp() override {
        // The fixture comes first because its copy overwrites existing files; the entries written
        // below must replace its own.
        install("basic");
        write_text("SKAVO/system/icon.sys",
                   {"C:\\PROGS\\RUN.BAT", "C:\\PROGS\\SPIEL.BAS", "C:\\PROGS\\QUICK.EXE"});
        write_text("PROGS/RUN.BAT", {"@C:\\PROGS\\QUICK.EXE aus RUN.BAT"});
        write_text("PROGS/SPIEL.BAS", {"10 PRINT \"HALLO\"", "20 END"});
        link_program("PROGS/QUICK.EXE", test_program_path("desk_quick"));
        link_program("COMMAND.COM", test_program_path("desk_interpreter"));
        link_program("REAL.COM", program_path("command"));
    }

    void boot_desktop(const std::string& shell) {
        boot(shell);
        ASSERT_TRUE(is_running()) << error_output();
        // Taken once the shell is idle, as the picture that later screens are compared with.
        start_screen = screen();
    }

    // The pointer is not part of the compared pixels, so it needs its own check.
    bool is_start_screen() { return screen() == start_screen && is_pointer_shown(); }
    std::string grid() {
        std::string text;
        for (int row = 1; row <= 30; ++row) text += text_row(row) + "\n";
        return text;
    }

    std::vector<uint8_t> start_screen;
};

TEST_F(SecondBuild, DeskmainIgnoresABatchEntry) {
    boot_desktop("deskmain");
    // Icons stand 50 pixels apart from x = 10, so x = 20, 70 and 120 hit entries 1, 2 and 3.
    click_left(20, 20);
    EXPECT_TRUE(read_lines("COMMANDS.TXT").empty());
    EXPECT_TRUE(read_lines("RECORD.TXT").empty());
}

TEST_F(SecondBuild, RunsEveryEntryThroughTheInterpreter) {
    boot_desktop("deskalt");
    click_left(20, 20); // RUN.BAT
    EXPECT_EQ(read_lines("RECORD.TXT"), std::vector<std::string>{"ran aus RUN.BAT"});
    EXPECT_TRUE(is_start_screen());
    click_left(70, 20); // SPIEL.BAS: the interpreter refuses a program text
    EXPECT_TRUE(is_running()) << error_output();
    EXPECT_THAT(text_row(1), StartsWith("Kein ausfuehrbares Programm: C:\\PROGS\\SPIEL.BAS"));
    EXPECT_THAT(text_row(2), StartsWith("Weiter: Taste oder Klick"));
    type_keys(" "); // the message stays until then
    EXPECT_TRUE(is_start_screen());
    click_left(120, 20);
    EXPECT_EQ(read_lines("COMMANDS.TXT"),
              (std::vector<std::string>{"C:\\PROGS\\RUN.BAT", "C:\\PROGS\\SPIEL.BAS",
                                        "C:\\PROGS\\QUICK.EXE"}));
    // Three commands but two records: the refused SPIEL.BAS left none.
    EXPECT_EQ(read_lines("RECORD.TXT").size(), 2u);
    EXPECT_TRUE(is_start_screen());
}

TEST_F(SecondBuild, EmptyEntryStartsTheInterpreterUntilItIsLeft) {
    write_text("SKAVO/system/icon.sys", {""});
    boot_desktop("deskalt");
    click_left(20, 20);
    // One empty line means one start with an empty command; a missing file would give no lines at
    // all.
    EXPECT_EQ(read_lines("COMMANDS.TXT"), std::vector<std::string>{""});
    EXPECT_FALSE(is_start_screen());
    type_keys("EXIT\r");
    EXPECT_TRUE(is_start_screen());
    EXPECT_TRUE(is_running());
}

TEST_F(SecondBuild, StartMenuEntryRunsThroughTheInterpreterToo) {
    // Two entries but one command: it belongs to the second, "Stapel", whose panel covers y 412 to
    // 433 and so takes the click at y = 420.
    write_text("SKAVO/system/start.sys", {"2", "Ende", "Stapel", "[PROG]", "C:\\PROGS\\RUN.BAT"});
    boot_desktop("deskalt");
    click_left(20, 470);
    click_left(60, 420);
    EXPECT_EQ(read_lines("RECORD.TXT"), std::vector<std::string>{"ran aus RUN.BAT"});
    EXPECT_TRUE(is_start_screen());
}

TEST_F(SecondBuild, KeepsASecondSnapshotSetInTheCurrentDirectory) {
    fs::create_directories(c_path("WORK"));
    // Takes effect at the boot, which hands the directory to the shell, so it has to come before
    // it.
    set_current_directory("WORK");
    boot_desktop("deskalt");
    for (const char* plane : {"test.GR1", "test.GR2", "test.GR3", "test.GR4"}) {
        SCOPED_TRACE(plane);
        // One bit for each of 640 x 480 pixels makes 38400 bytes; the file has 7 more.
        EXPECT_EQ(fs::file_size(c_path(std::string("WORK/") + plane)), 38407u);
        EXPECT_EQ(read_host_file(std::string("WORK/") + plane),
                  read_host_file(std::string("SKAVO/") + plane));
        // Without the removal the files from the start would satisfy the comparison after the run.
        fs::remove(c_path(std::string("WORK/") + plane));
    }
    click_left(120, 20); // after a run the set is written again
    EXPECT_EQ(read_lines("RECORD.TXT").size(), 1u);
    for (const char* plane : {"test.GR1", "test.GR2", "test.GR3", "test.GR4"})
        EXPECT_EQ(read_host_file(std::string("WORK/") + plane),
                  read_host_file(std::string("SKAVO/") + plane))
            << plane;
    EXPECT_TRUE(is_start_screen());
}

TEST_F(SecondBuild, DeskmainWritesNoSecondSet) {
    fs::create_directories(c_path("WORK"));
    set_current_directory("WORK");
    boot_desktop("deskmain");
    click_left(120, 20);
    // Covers both moments at which deskalt writes its set, the start and the return from a
    // program.
    EXPECT_TRUE(fs::is_empty(c_path("WORK")));
}

// The name chooses the branch in spoil_directory and becomes the test's name; the message is
// looked for on the screen.
struct WriteFailure {
    const char* name;
    const char* message;
};

void PrintTo(const WriteFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class SecondSetFailure : public SecondBuild, public ::testing::WithParamInterface<WriteFailure> {
  protected:
    // What makes the write in WORK fail; false when this user cannot be stopped so.
    bool spoil_directory(const std::string& name) {
        const fs::path work = c_path("WORK");
        if (name == "ReadOnlyDirectory") {
            const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec;
            // A read-only directory stops new files but not writing to existing ones, so these are
            // locked too. Before the first boot there are none and the loop does nothing.
            for (const fs::directory_entry& file : fs::directory_iterator(work))
                fs::permissions(file.path(), read_only);
            fs::permissions(work, read_only);
            if (access(work.c_str(), W_OK) == 0) return false; // a right to write anyway
        } else if (name == "FullDisk") {
            fs::remove(work / "test.GR2");
            // Every write to /dev/full fails for lack of space, though opening it succeeds.
            fs::create_symlink("/dev/full", work / "test.GR2");
        } else {
            fs::remove(work / "test.GR1");
            // A directory under the first file's name cannot be opened for writing.
            fs::create_directory(work / "test.GR1");
        }
        return true;
    }
    // Gives the directory its rights back so that its contents can be deleted again. It throws if
    // WORK does not exist, so each test creates it first.
    void TearDown() override { fs::permissions(c_path("WORK"), fs::perms::owner_all); }
};

TEST_P(SecondSetFailure, StopsTheShellAtStartUp) {
    fs::create_directories(c_path("WORK"));
    set_current_directory("WORK");
    if (!spoil_directory(GetParam().name)) GTEST_SKIP() << "the superuser can write anywhere";
    // Not boot_desktop, which demands a shell that is still running.
    boot("deskalt");
    const auto status = wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(grid().find(GetParam().message), std::string::npos) << grid();
}

TEST_P(SecondSetFailure, StopsTheShellAfterARun) {
    fs::create_directories(c_path("WORK"));
    set_current_directory("WORK");
    boot_desktop("deskalt");
    // Spoiled only after the boot, so the set written at the start succeeds and the one after the
    // run fails.
    if (!spoil_directory(GetParam().name)) GTEST_SKIP() << "the superuser can write anywhere";
    click_left(120, 20);
    const auto status = wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(grid().find(GetParam().message), std::string::npos) << grid();
    // The program did run, once; the shell stopped on the way back.
    EXPECT_EQ(read_lines("RECORD.TXT").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    , SecondSetFailure,
    ::testing::Values(WriteFailure{"ReadOnlyDirectory", "Pfad-/Datei-Zugriffsfehler"},
                      WriteFailure{"FullDisk", "Diskette/Festplatte voll"},
                      WriteFailure{"DirectoryInTheWay", "Pfad-/Datei-Zugriffsfehler"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
