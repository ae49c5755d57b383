// A relative --machine names a file where skavo was started, not one on C:,
// where the launcher goes to boot the PC.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(MachinePath, RelativeIsTakenWhereSkavoStartedAndNoFileOnCIsRemoved) {
    struct Case {
        const char* machine; // relative to the start directory
        const char* on_c;    // the user's file of that name on C:
    };
    const Case cases[] = {
        {"AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"notes.txt", "notes.txt"},
        {"sub/pc", "sub/pc"},
    };
    for (const Case& c : cases) {
        Scenario pc;
        pc.write_file('C', c.on_c, "ECHO der Nutzer\r\n");
        const std::string start_dir = pc.host_path('A', "start");
        fs::create_directories(start_dir + "/sub");
        const std::string skavo = Scenario::built_program("skavo");
        const std::string line = "cd '" + start_dir + "' && exec '" + skavo +
                                 "' --headless --manual-clock --machine '" + c.machine +
                                 "' --drive C='" + pc.host_path('C') + "' --drive A='" +
                                 pc.host_path('A') + "' -- EXIT";
        const Scenario::Result r = pc.run({"/bin/sh", "-c", line});
        EXPECT_EQ(r.status, 0) << c.machine << ": " << r.err;
        EXPECT_EQ(pc.read_file('C', c.on_c), "ECHO der Nutzer\r\n") << c.machine;
        EXPECT_FALSE(fs::exists(fs::path(start_dir) / c.machine)) << c.machine;
    }
}

} // namespace
