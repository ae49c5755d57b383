// ctl shot never writes over the PC's own machine file, and never leaves half a picture.
#include "tests/support/scenario.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order; sorting lets the result be compared with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Shot, IsRefusedOntoTheMachineFileUnderAnyName) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    const std::string other_name = pc.host_path('A', "machine-link");
    // A hard link is a second name for the same file, so comparing paths would not recognise it.
    // Both names must lie on one file system, or link fails.
    ASSERT_EQ(link(pc.machine_path().c_str(), other_name.c_str()), 0);
    for (const std::string& target : {pc.machine_path(), other_name}) {
        const Scenario::Result r = pc.ctl({"shot", target});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("machine file"), std::string::npos) << r.err;
    }
    // A shot that had opened the file for writing would have changed its size, even if it failed
    // later.
    EXPECT_EQ(fs::file_size(pc.machine_path()), sizeof(pc::MachineBlock));
    EXPECT_NO_THROW(pc::Machine::attach(pc.machine_path()));
    EXPECT_EQ(pc.text()[0], "C:\\>"); // the PC lives on
    EXPECT_EQ(pc.shutdown(), 0);
}

TEST(Shot, AFailedWriteLeavesTheOldFileAndNoHalfOne) {
    Scenario pc;
    pc.link_program('C', "DRAW.EXE", Scenario::test_program("prog_draw"));
    ASSERT_TRUE(pc.boot());
    pc.type_line("DRAW");
    const std::string dir = pc.host_path('A', "shots");
    fs::create_directories(dir + "/taken");
    Scenario::Result ok = pc.ctl({"shot", dir + "/old.png"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    const auto old_size = fs::file_size(dir + "/old.png");
    // Guards the test itself: a picture of 512 bytes or less would fit under the limit below, and
    // the write would not fail.
    ASSERT_GT(old_size, 512u);
    // The file may grow to 512 bytes only: the write fails half-way.
    const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 1; exec " +
                                Scenario::built_program("skavo") + " ctl --machine " +
                                pc.machine_path() + " shot " + dir + "/old.png\" 2>/dev/null";
    // The ignored XFSZ signal stays ignored across exec, so passing the limit gives skavo a write
    // error it can report with status 1 instead of killing it.
    const int raw = std::system(limited.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // Writing straight into old.png would have left at most 512 bytes here.
    EXPECT_EQ(fs::file_size(dir + "/old.png"), old_size);
    EXPECT_EQ(pc.ctl({"shot", dir + "/taken"}).status, 1); // a directory is no picture
    // Any temporary file left by either failed shot would show up as an extra name.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.png", "taken"}));
    EXPECT_TRUE(fs::is_empty(dir + "/taken"));
}

} // namespace
