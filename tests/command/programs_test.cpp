/*
 * Tests the two ways a program starts another: run_command, which comes back to its caller, and
 * replace_program, which does not. The first is called in the test process itself, with COMSPEC
 * choosing the interpreter and stop_status catching the refusals; the second runs inside
 * prog_replace, whose exit status is compared. In many cases the program started is prog_args,
 * linked under a DOS name, and the arguments it leaves in ARGS.TXT are read back.
 */
#include "tests/command/command_pc.hpp"

#include "pc/exec.hpp"
#include "services/services.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace {

class RunCommand : public CommandPc {};
// replace_program never returns: each case is a fixture process of its own.
class ReplaceProgram : public CommandPc {
  protected:
    int replace(const char* file) {
        const pid_t pid =
            pc::spawn_program(test_program("prog_replace"), {"prog_replace", file}).pid;
        // A failed start gives -1, which matches none of the statuses expected below.
        return pid > 0 ? pc::wait_program(pid) : -1;
    }
};

// The timer takes a plain function, so the count has to be global and is set back before use.
int handler_runs = 0;
void count_handler() {
    ++handler_runs;
}

TEST_F(RunCommand, StartsComspecWithSlashCAndTheLine) {
    link('C', "ARGS.EXE", test_program("prog_args"));
    setenv("COMSPEC", "C:\\ARGS.EXE", 1);
    run_command("DIR /W  C:\\");
    EXPECT_EQ(read_host_file('C', "ARGS.TXT"), "C:\\ARGS.EXE\n/C\nDIR /W  C:\\\n");
    // An empty line starts the interpreter without /C, leaving its own name as the one argument.
    run_command("");
    EXPECT_EQ(read_host_file('C', "ARGS.TXT"), "C:\\ARGS.EXE\n");
}

TEST_F(RunCommand, DefaultsToCommandComOfTheCurrentDrive) {
    unsetenv("COMSPEC");
    link('A', "COMMAND.COM", test_program("prog_args"));
    ASSERT_EQ(pc::change_directory("A:"), pc::DosError::none);
    run_command("VER");
    // The default path names no drive, so it is A:'s COMMAND.COM that runs after the change of
    // drive.
    EXPECT_EQ(read_host_file('A', "ARGS.TXT"), "\\COMMAND.COM\n/C\nVER\n");
}

TEST_F(RunCommand, RefusesALineOver124Characters) {
    link('C', "ARGS.EXE", test_program("prog_args"));
    setenv("COMSPEC", "C:\\ARGS.EXE", 1);
    run_command(std::string(124, 'x'));
    // Name, switch and line, each with its newline: 11+1, 2+1 and 124+1, 140 bytes in all.
    EXPECT_EQ(read_host_file('C', "ARGS.TXT").size(), 12 + 3 + 125);
    // Removed so that a file found after the refusal could only come from a program started by the
    // longer line.
    std::remove(host_path('C', "ARGS.TXT").c_str());
    EXPECT_EQ(stop_status([] { run_command(std::string(125, 'x')); }), 5);
    EXPECT_FALSE(host_file_exists('C', "ARGS.TXT"));
}

TEST_F(RunCommand, AnInterpreterThatCannotStartIsOutOfMemory) {
    write_host_file('C', "TEXT.COM", "kein Programm\r\n");
    // With the execute right set, it is the contents that keep TEXT.COM from starting.
    chmod(host_path('C', "TEXT.COM").c_str(), 0755);
    make_host_directory('C', "DIR.COM");
    for (const char* comspec :
         {"C:\\FEHLT.COM", "C:\\TEXT.COM", "C:\\DIR.COM", "Q:\\COMMAND.COM"}) {
        setenv("COMSPEC", comspec, 1);
        EXPECT_EQ(stop_status([] { run_command("VER"); }), 7) << comspec;
    }
}

TEST_F(RunCommand, FilesStayOpenAndTheDisplayStaysAsTheCommandLeftIt) {
    link('C', "DRAW.EXE", test_program("prog_draw"));
    open_file("C:\\LOG.TXT", FileMode::output, 1);
    write_line(1, "vorher");
    run_command("DRAW");
    write_line(1, "nachher");
    close_file(1);
    EXPECT_EQ(read_host_file('C', "LOG.TXT"), "vorher\r\nnachher\r\n");
    EXPECT_EQ(read_pixel(150, 120), 14);
    EXPECT_TRUE(shows("gezeichnet")) << screen_text();
}

TEST_F(RunCommand, TheTimerStandsStillWhileTheCommandRuns) {
    link('C', "TICK.EXE", test_program("prog_tick"));
    handler_runs = 0;
    set_timer_event(1, count_handler); // 18 ticks
    timer_on();
    run_command("TICK"); // 100 ticks pass meanwhile
    read_key();
    // 100 ticks are more than five intervals of 18, so one run here would mean that the command's
    // time was counted.
    EXPECT_EQ(handler_runs, 0);
    shared().clock.manual_ticks += 18;
    read_key();
    EXPECT_EQ(handler_runs, 1);
    timer_off();
}

TEST_F(ReplaceProgram, ExecsInPlaceWithExeAdded) {
    link('C', "ARGS.EXE", test_program("prog_args"));
    EXPECT_EQ(replace("C:\\ARGS"), 3);
    EXPECT_EQ(read_host_file('C', "ARGS.TXT"), "C:\\ARGS.EXE\n");
}

TEST_F(ReplaceProgram, RefusesWhatIsNoProgramImage) {
    write_host_file('C', "SPIEL.BAS", "10 PRINT 1\r\n");
    // The length is given because the text ends in a zero byte, at which a plain C string would
    // stop.
    write_host_file('C', "ALT.EXE", std::string("MZ\x90\x00", 4));
    chmod(host_path('C', "ALT.EXE").c_str(), 0755);
    for (const char* name : {"C:\\SPIEL.BAS", "C:\\ALT"}) {
        clear_screen();
        EXPECT_EQ(replace(name), 5) << name;
        // The fourth character tells ALT from SPIEL.BAS: the name without an extension is reported
        // with the .EXE that was added.
        const std::string expected =
            std::string("Kein ausfuehrbares Programm: ") + name + (name[3] == 'A' ? ".EXE" : "");
        EXPECT_TRUE(shows(expected)) << screen_text();
    }
    EXPECT_EQ(replace("C:\\FEHLT"), 53);
    EXPECT_TRUE(shows("Datei nicht gefunden")) << screen_text();
}

} // namespace
