// Two PCs at once: what one is typed, shown, drawn or written never reaches
// the other, and switching one off leaves the other whole.
#include "tests/faults/fault_pc.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(TwoPcs, NeitherSeesWhatTheOtherIsGivenOrDoes) {
    Scenario one, two;
    for (Scenario* pc : {&one, &two})
        pc->link_program('C', "DRAW.EXE", Scenario::test_program("prog_draw"));
    ASSERT_TRUE(one.boot());
    ASSERT_TRUE(two.boot());
    ASSERT_NE(one.machine_path(), two.machine_path());

    one.type_line("VER");
    one.type_line("DRAW");
    one.type_line("MD NUREINS");
    ASSERT_TRUE(one.shows("Skavo DOS Version 1.0")) << one.screen();
    ASSERT_EQ(one.pixel(150, 120), 14);
    ASSERT_TRUE(fs::is_directory(one.host_path('C', "NUREINS")));
    ASSERT_EQ(one.ctl({"move", "10", "20"}).status, 0);
    ASSERT_EQ(one.ctl({"down", "left"}).status, 0);
    one.type("halb getippt");

    EXPECT_EQ(two.text()[0], "C:\\>");
    for (size_t row = 1; row < two.text().size(); ++row) EXPECT_EQ(two.text()[row], "") << row;
    EXPECT_EQ(two.pixel(150, 120), 0);
    EXPECT_FALSE(fs::exists(two.host_path('C', "NUREINS")));
    EXPECT_EQ(two.ctl({"pointer"}).out, "320 240 0 hidden\n");
    // The other's keys did not land in this keyboard: what is typed here is all there is.
    two.type_line("VER");
    const std::vector<std::string> rows = two.text();
    EXPECT_EQ(rows[0], "C:\\>VER") << two.screen();
    EXPECT_EQ(rows[2], "Skavo DOS Version 1.0");
    for (const std::string& row : rows) EXPECT_EQ(row.find("halb"), std::string::npos) << row;

    // One off: the other's programs, its system drive among them, go on.
    EXPECT_EQ(one.shutdown(), 0);
    EXPECT_FALSE(fs::exists(one.machine_path()));
    two.type_line("COMMAND /C DRAW");
    EXPECT_EQ(two.pixel(150, 120), 14) << two.screen();
    EXPECT_TRUE(two.shows("gezeichnet")) << two.screen();
    EXPECT_EQ(two.shutdown(), 0);
}

// The drives the launcher keeps itself are one PC's: a second launcher on them
// is refused and told whose they are and how to start another; drives named
// with --drive are the user's choice. A launcher killed outright leaves no
// lock behind.
TEST(TwoPcs, ASecondOnTheDrivesTheLauncherKeepsIsRefused) {
    // The sample's AUTOEXEC.BAT brings up its desktop.
    Scenario one(Scenario::Options{.is_manual_clock = true,
                                   .is_headless = true,
                                   .launcher_args = {},
                                   .uses_default_drives = true});
    ASSERT_TRUE(one.boot());
    const std::string data_home = fs::path(one.host_path('C')).parent_path().parent_path();
    const std::string mine = one.host_path('C', "../mine");
    fs::create_directories(mine + "/c");
    fs::create_directories(mine + "/a");
    const std::string second_machine = data_home + "/second";
    const auto second = [&](const std::vector<std::string>& drives) {
        std::vector<std::string> argv{"/usr/bin/env",
                                      "XDG_DATA_HOME=" + data_home,
                                      Scenario::built_program("skavo"),
                                      "--headless",
                                      "--manual-clock",
                                      "--machine",
                                      second_machine};
        argv.insert(argv.end(), drives.begin(), drives.end());
        argv.insert(argv.end(), {"--", "EXIT"});
        return one.run(argv);
    };
    struct Case {
        const char* what;
        std::vector<std::string> drives;
        const char* refused; // the drive named in the message; nullptr: it runs
    };
    const Case cases[] = {
        {"both kept", {}, "drive C:"},
        {"A: kept", {"--drive", "C=" + mine + "/c"}, "drive A:"},
        {"C: kept", {"--drive", "A=" + mine + "/a"}, "drive C:"},
        {"none kept", {"--drive", "C=" + mine + "/c", "--drive", "A=" + mine + "/a"}, nullptr},
    };
    for (const Case& c : cases) {
        const Scenario::Result r = second(c.drives);
        if (!c.refused) {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.what;
        for (const std::string& part :
             {std::string(c.refused), "skavo pid " + std::to_string(one.launcher_pid()),
              one.machine_path(), std::string("--drive"), std::string("XDG_DATA_HOME")})
            EXPECT_NE(r.err.find(part), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(second_machine)) << c.what;
    }
    EXPECT_EQ(one.ctl({"pointer"}).status, 0); // the first PC goes on

    ASSERT_EQ(kill(one.launcher_pid(), SIGKILL), 0);
    ASSERT_EQ(one.wait_for_exit(), 128 + SIGKILL);
    fs::remove(one.machine_path());
    const Scenario::Result after = second({});
    EXPECT_EQ(after.status, 0) << after.err;
}

// A drive's lock file that is a link (to a file, or leading nowhere) or no
// plain file locks nothing: the launcher refuses to start on that drive, and
// what the link names is left alone.
TEST(TwoPcs, ALockFileThatIsNoPlainFileRefusesTheStart) {
    Scenario one(Scenario::Options{.is_manual_clock = true,
                                   .is_headless = true,
                                   .launcher_args = {},
                                   .uses_default_drives = true});
    const std::string data_home = one.host_path('C', "../..");
    const std::string lock = data_home + "/skavo/c.lock";
    const std::string target = data_home + "/ziel";
    const auto start = [&] {
        return one.run({"/usr/bin/env", "XDG_DATA_HOME=" + data_home,
                        Scenario::built_program("skavo"), "--headless", "--manual-clock",
                        "--machine", data_home + "/machine", "--", "EXIT"});
    };
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link to a file",
         [&] {
             std::ofstream(target) << "bleibt";
             fs::create_symlink(target, lock);
         }},
        {"a link leading nowhere", [&] { fs::create_symlink(data_home + "/nirgends", lock); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
        {"a directory", [&] { fs::create_directories(lock); }},
    };
    fs::create_directories(data_home + "/skavo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        c.make();
        const Scenario::Result r = start();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("not started: the lock file " + lock), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(data_home + "/machine"));
    }
    EXPECT_FALSE(fs::exists(data_home + "/nirgends"));
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "bleibt");
    fs::remove_all(lock);
    const Scenario::Result plain = start();
    EXPECT_EQ(plain.status, 0) << plain.err;
}

} // namespace
