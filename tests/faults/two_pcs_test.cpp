// Two PCs at once: what one is typed, shown, drawn or written never reaches
// the other, and switching one off leaves the other whole.
#include "tests/faults/fault_pc.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
