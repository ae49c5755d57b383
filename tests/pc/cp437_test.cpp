#include "pc/cp437.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, GermanLettersAndSymbols) {
    const std::pair<uint8_t, char32_t> cases[] = {
        {0x84, U'ä'}, {0x94, U'ö'}, {0x81, U'ü'}, {0x8E, U'Ä'}, {0x99, U'Ö'},
        {0x9A, U'Ü'}, {0xE1, U'ß'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0x01, U'☺'},
        {0x7F, U'⌂'}, {'A', U'A'},  {0xFF, 0xA0}, {0x00, 0},
    };
    for (const auto& [code, c] : cases) {
        EXPECT_EQ(pc::cp437_to_unicode(code), c) << int(code);
        EXPECT_EQ(pc::unicode_to_cp437(c), code) << int(code);
    }
    EXPECT_EQ(pc::unicode_to_cp437(U'€'), -1);
}

TEST(Cp437, EveryCodeRoundTrips) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(pc::unicode_to_cp437(pc::cp437_to_unicode(uint8_t(code))), code);
}

TEST(Cp437, Utf8BothWays) {
    EXPECT_EQ(pc::cp437_to_utf8("Unzul\x84ssiger\r\n"), "Unzulässiger\r\n");
    EXPECT_EQ(pc::utf8_to_cp437("Größe ╚═╝"), "Gr\x94\xE1"
                                              "e \xC8\xCD\xBC");
    // Nothing to show, a cut-off sequence, a stray continuation byte.
    EXPECT_EQ(pc::utf8_to_cp437("a€b"), "a?b");
    EXPECT_EQ(pc::utf8_to_cp437("x\xC3"), "x?");
    EXPECT_EQ(pc::utf8_to_cp437("\x80y"), "?y");
    // A character in more bytes than it needs (here '/' and '.') is malformed too.
    EXPECT_EQ(pc::utf8_to_cp437("a\xC0\xAF"), "a??");
    EXPECT_EQ(pc::utf8_to_cp437("\xE0\x80\xAE"), "???");
    EXPECT_EQ(pc::utf8_to_cp437("\xF0\x80\x80\xAE"), "????");
    std::string all;
    for (int code = 0; code < 256; ++code) all += char(code);
    EXPECT_EQ(pc::utf8_to_cp437(pc::cp437_to_utf8(all)), all);
}

} // namespace
