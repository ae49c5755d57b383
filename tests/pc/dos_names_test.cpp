#include "pc/dos_names.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DosNames, CaseOnlyForAsciiLetters) {
    EXPECT_EQ(pc::upper_text("az@[`{ AZ09\x84\x8e\xe1"), "AZ@[`{ AZ09\x84\x8e\xe1");
    EXPECT_EQ(pc::lower_text("AZ@[`{ az09\x84\x8e\xe1"), "az@[`{ az09\x84\x8e\xe1");
    EXPECT_TRUE(pc::same_without_case("Prog.Exe", "PROG.EXE"));
    EXPECT_TRUE(pc::same_without_case("", ""));
    // The code page's own letters have no case here: ä (0x84) is not Ä (0x8E).
    EXPECT_FALSE(pc::same_without_case("\x84", "\x8e"));
    EXPECT_FALSE(pc::same_without_case("PROG", "PROG."));
    EXPECT_FALSE(pc::same_without_case("@", "`"));
}

TEST(DosNames, ExtensionOfTheLastComponentOnly) {
    struct Case {
        const char* name;
        bool has_extension;
    };
    const Case cases[] = {
        {"PROG", false},       {"PROG.EXE", true}, {"C:\\DIR.X\\PROG", false},
        {"C:\\DIR\\P.", true}, {"A:PROG", false},  {"A:.BAT", true},
        {"", false},           {"DIR\\", false},   {"..\\PROG", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::has_extension(c.name), c.has_extension) << c.name;
}

TEST(DosNames, TrimTakesBlanksTabsAndCarriageReturnsFromBothEnds) {
    EXPECT_EQ(pc::trim(" \t\rECHO  a b \t\r\r"), "ECHO  a b");
    EXPECT_EQ(pc::trim("x"), "x");
    EXPECT_EQ(pc::trim(" \r\t "), "");
    EXPECT_EQ(pc::trim(""), "");
    EXPECT_EQ(pc::trim("\xff"
                       "A\xff"),
              "\xff"
              "A\xff"); // 0xFF is no blank here
}

} // namespace
