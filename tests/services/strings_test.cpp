/*
 * Pins down the text helpers for changing case, cutting from either end and reading the number a
 * text begins with.
 */
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Strings, CaseOnlyForAsciiLetters) {
    // Bytes from 0x80 up stay as they are, and so do '[' and '`', the neighbours of the letter
    // ranges.
    EXPECT_EQ(to_upper("abz AZ09\x84\x8e"), "ABZ AZ09\x84\x8e");
    EXPECT_EQ(to_lower("ABZ az09\x84\x8e[`"), "abz az09\x84\x8e[`");
}

TEST(Strings, Parts) {
    EXPECT_EQ(left_part("deskmain", 4), "desk");
    EXPECT_EQ(left_part("abc", 10), "abc");
    EXPECT_EQ(right_part("prog.exe", 3), "exe");
    EXPECT_EQ(right_part("ab", 3), "ab");
    EXPECT_EQ(right_part("ab", 0), "");
}

TEST(Strings, NumberFromText) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Hexadecimal is read as
    // signed 16 bits: &HFF00 is 65280 - 65536 = -256. Values too large stop at the int32_t limits.
    const Case cases[] = {
        {"30", 30},
        {"  45", 45},
        {"-12", -12},
        {"+7", 7},
        {"12 34", 12},
        {"7,5", 7},
        {"&HFF00", -256},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H7FFF", 32767},
        {"&H10000", 0},
        {"&H", 0},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"1E3", 1000},
        {"1e", 1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {".5", 0},
        {"9e99", INT32_MAX},
        {"-9e99", INT32_MIN},
        {"12abc", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(number_from_text(c.text), c.value) << c.text;
    EXPECT_DOUBLE_EQ(services::value_of_text("1.25D2"), 125);
    EXPECT_DOUBLE_EQ(services::value_of_text("1e999"), std::numeric_limits<double>::max());
}

} // namespace
