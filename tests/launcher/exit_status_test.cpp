// The launcher's exit status tells whether its PC ran and ended cleanly.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Runs the built skavo through a shell, once for each row of a table, and compares the exit
// status, the launcher's stderr and the machine file with what the row expects. A row supplies the
// environment in front of the command line and the start command at its end; a fresh Scenario
// supplies the drives. The second test gives skavo a program list without an interpreter instead.
// In both tests the machine file has to be gone once skavo has ended.
struct Ending {
    const char* what;
    const char* environment; // before the launcher, as a shell reads it
    const char* start_command;
    int status;
    const char* said; // part of the launcher's stderr; "" for nothing in particular
};

TEST(LauncherStatus, IsNonZeroWhenTheInterpreterCouldNotRunOrFailed) {
    const Ending endings[] = {
        {"clean EXIT", "", "EXIT", 0, ""},
        {"a font that is not there", "SKAVO_FONT=/nicht/da", "VER", 70,
         "the command interpreter Z:\\COMMAND.COM ended with status 70"},
        {"a broken font", "SKAVO_FONT=@/KAPUTT.PSF", "VER", 70, "ended with status 70"},
        {"an interpreter killed by a start command", "", "BUMS", 128 + 9, "was ended by signal 9"},
    };
    for (const Ending& e : endings) {
        Scenario pc;
        // $PPID is the process that started the script, here the interpreter. The sleep keeps the
        // script from ending by itself before the kill takes effect.
        pc.write_file('C', "BUMS.COM", "#!/bin/sh\nkill -KILL $PPID\nexec sleep 30\n");
        fs::permissions(pc.host_path('C', "BUMS.COM"), fs::perms::owner_all);
        pc.write_file('C', "KAPUTT.PSF", "kein Zeichensatz");
        std::string environment = e.environment;
        // The path of C: exists only once this row's Scenario does, so the table holds "@" in its
        // place: "@/KAPUTT.PSF" becomes that directory followed by "/KAPUTT.PSF".
        if (const size_t at = environment.find('@'); at != std::string::npos)
            environment.replace(at, 1, pc.host_path('C'));
        const std::string err = pc.host_path('A', "err.txt");
        const std::string command =
            environment + " timeout 30 " + Scenario::built_program("skavo") +
            " --headless --manual-clock --machine " + pc.machine_path() +
            " --drive C=" + pc.host_path('C') + " --drive A=" + pc.host_path('A') + " " +
            e.start_command + " 2>" + err;
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << e.what;
        std::ifstream in(err);
        std::ostringstream said;
        said << in.rdbuf();
        // An interpreter ended by signal 9 has to give 128 + 9 = 137.
        EXPECT_EQ(WEXITSTATUS(raw), e.status) << e.what << ": " << said.str();
        // An empty string is found at position 0, so rows with "" pass whatever stderr holds.
        EXPECT_NE(said.str().find(e.said), std::string::npos) << e.what << ": " << said.str();
        EXPECT_FALSE(fs::exists(pc.machine_path())) << e.what;
    }
}

TEST(LauncherStatus, NoInterpreterToStartIsAFailure) {
    Scenario pc;
    // The list has no Z:\COMMAND.COM; the status is then 1, not the 70 of an interpreter that
    // failed.
    pc.write_file('A', "sample/programs.txt", "Z:\\DESKMAIN.EXE = deskmain\n");
    const std::string command = "SKAVO_SAMPLE_DIR=" + pc.host_path('A', "sample") + " timeout 30 " +
                                Scenario::built_program("skavo") + " --headless --machine " +
                                pc.machine_path() + " --drive C=" + pc.host_path('C') +
                                " --drive A=" + pc.host_path('A') + " EXIT 2>/dev/null";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_FALSE(fs::exists(pc.machine_path()));
}

} // namespace
