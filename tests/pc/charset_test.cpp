#include "pc/charset.hpp"
#include "pc/cp437.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid())))
        .string();
}

void put32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
}

// A PSF2 font of three glyphs: glyph k has every row k + 1; glyph 0 is 'A',
// glyph 1 is 'ä' and '?', glyph 2 is U+FFFD.
std::vector<uint8_t> small_psf2() {
    std::vector<uint8_t> d;
    put32(d, 0x864AB572);
    for (uint32_t v : {0u, 32u, 1u, 3u, 16u, 16u, 8u}) put32(d, v);
    for (int g = 0; g < 3; ++g) d.insert(d.end(), 16, uint8_t(g + 1));
    const std::string table = "A\xFF\xC3\xA4?\xFF\xEF\xBF\xBD\xFF";
    d.insert(d.end(), table.begin(), table.end());
    return d;
}

void write_plain(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void write_gzip(const std::string& path, const std::vector<uint8_t>& data) {
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, data.data(), unsigned(data.size()));
    gzclose(f);
}

TEST(Charset, DefaultFontCoversTheGermanLetters) {
    const pc::LoadedCharset loaded = pc::load_charset(pc::kDefaultFontPath);
    ASSERT_EQ(loaded.error, "");
    const pc::Charset& set = loaded.charset;
    const pc::Glyph blank{};
    EXPECT_EQ(set.glyph(' '), blank);
    for (int code : {int('A'), int('a'), int('z'), int('~'), 0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A,
                     0xE1, 0xC9, 0xB3})
        EXPECT_NE(set.glyph(uint8_t(code)), blank) << code;
    EXPECT_NE(set.glyph(0x84), set.glyph('a'));
    EXPECT_NE(set.glyph(0x84), set.glyph('?'));
    EXPECT_EQ(set.code_of(set.glyph('A')), 'A');
    EXPECT_EQ(set.code_of(set.glyph(0x84)), 0x84);
}

// Zeichensatz shows every code; the default font lacks some shade and half
// blocks and control pictures, which are drawn instead of its '?'.
TEST(Charset, DefaultFontDrawsEveryCode) {
    const pc::Charset set = pc::load_charset(pc::kDefaultFontPath).charset;
    const pc::Glyph blank{};
    for (int code = 1; code < 255; ++code) {
        if (code == ' ' || code == '?') continue;
        EXPECT_NE(set.glyph(uint8_t(code)), set.glyph('?')) << code;
        EXPECT_NE(set.glyph(uint8_t(code)), blank) << code;
    }
}

// What a font without them gets: the blocks as the cell's plain shapes, each
// read back as its own code.
TEST(Charset, BlocksAFontLacksAreDrawnInTheCell) {
    const std::string path = temp_path("skavo-blockless.psf");
    write_plain(path, small_psf2());
    const pc::Charset set = pc::load_charset(path).charset;
    std::remove(path.c_str());
    const auto rows = [](uint8_t top, uint8_t bottom) {
        pc::Glyph g{};
        for (size_t r = 0; r < g.size(); ++r) g[r] = r < 8 ? top : bottom;
        return g;
    };
    pc::Glyph dark{};
    for (size_t r = 0; r < dark.size(); ++r) dark[r] = r % 2 ? 0xBB : 0xEE;
    const std::pair<int, pc::Glyph> cases[] = {
        {0xB2, dark},
        {0xDB, rows(0xFF, 0xFF)},
        {0xDC, rows(0x00, 0xFF)},
        {0xDD, rows(0xF0, 0xF0)},
        {0xDE, rows(0x0F, 0x0F)},
        {0xDF, rows(0xFF, 0x00)},
    };
    for (const auto& [code, glyph] : cases) {
        EXPECT_EQ(set.glyph(uint8_t(code)), glyph) << code;
        EXPECT_EQ(set.code_of(glyph), code) << code;
    }
    EXPECT_EQ(set.glyph('B'), set.glyph('?')) << "a letter is no shape to draw";
}

TEST(Charset, Psf2PlainAndCompressedMapThroughTheTable) {
    const std::string plain = temp_path("skavo-font.psf");
    const std::string packed = temp_path("skavo-font.psf.gz");
    write_plain(plain, small_psf2());
    write_gzip(packed, small_psf2());
    for (const std::string& path : {plain, packed}) {
        const pc::LoadedCharset loaded = pc::load_charset(path);
        ASSERT_EQ(loaded.error, "") << path;
        const pc::Charset& set = loaded.charset;
        EXPECT_EQ(set.glyph('A')[0], 1);
        EXPECT_EQ(set.glyph(0x84)[15], 2);
        EXPECT_EQ(set.glyph('?')[0], 2);
        EXPECT_EQ(set.glyph('B')[0], 2); // not in the font: its '?'
        EXPECT_EQ(set.code_of(set.glyph(0x84)), '?');
    }
    std::remove(plain.c_str());
    std::remove(packed.c_str());
}

TEST(Charset, BrokenFontsAreRefusedWithTheirName) {
    const std::string path = temp_path("skavo-broken.psf");
    std::vector<uint8_t> cut = small_psf2();
    cut.resize(40);
    const std::vector<std::vector<uint8_t>> cases = {{}, {'h', 'e', 'l', 'l', 'o'}, cut};
    for (const auto& data : cases) {
        write_plain(path, data);
        const pc::LoadedCharset loaded = pc::load_charset(path);
        EXPECT_NE(loaded.error.find(path), std::string::npos) << loaded.error;
        EXPECT_EQ(loaded.charset.glyph('A'), pc::Glyph{});
    }
    std::remove(path.c_str());
    EXPECT_NE(pc::load_charset("/nonexistent/font.psf").error, "");
}

// The device says why and leaves the ending to the program (the services end
// it with status 70, see the screen's tests).
TEST(CharsetDeathTest, MissingFontIsReportedWithTheSettingNotEnded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SKAVO_FONT", "/nonexistent/x.psf", 1);
            const pc::LoadedCharset& loaded = pc::display_charset();
            std::fputs(loaded.error.c_str(), stderr);
            std::exit(pc::charset().glyph('A') == pc::Glyph{} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "/nonexistent/x.psf.*SKAVO_FONT");
}

TEST(Charset, ReadCellFindsTheCode) {
    static pc::Video v;
    pc::reset(v);
    const pc::Glyph& g = pc::charset().glyph(0x84);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            if (g[size_t(r)] & (0x80 >> c)) pc::set_pixel(v, 8 * 4 + c, 16 * 2 + r, 15);
    EXPECT_EQ(pc::read_cell(v, 3, 5), 0x84);
    EXPECT_EQ(pc::read_cell(v, 1, 1), ' ');
    pc::set_pixel(v, 0, 0, 4); // not text colours
    EXPECT_EQ(pc::read_cell(v, 1, 1), std::nullopt);
    EXPECT_EQ(pc::read_cell(v, 0, 1), std::nullopt);
    EXPECT_EQ(pc::read_cell(v, 31, 1), std::nullopt);
    EXPECT_EQ(pc::read_cell(v, 1, 81), std::nullopt);
}

// A real '?' and a cell that shows no character read alike in code page 437
// and apart in UTF-8; blanks are cut only at the end.
TEST(Charset, TextRowReadsEveryCellInBothForms) {
    static pc::Video v;
    pc::reset(v);
    auto put = [](int row, int column, uint8_t code) {
        const pc::Glyph& g = pc::charset().glyph(code);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 8; ++c)
                if (g[size_t(r)] & (0x80 >> c))
                    pc::set_pixel(v, 8 * (column - 1) + c, 16 * (row - 1) + r, 15);
    };
    put(2, 1, 'G');
    put(2, 2, 0x84);
    put(2, 3, '?');
    pc::set_pixel(v, 8 * 3 + 2, 16 + 5, 4); // cell 4: no character
    put(2, 6, 'x');
    pc::set_pixel(v, 8 * 79, 16 * 2, 9); // row 3 ends in a cell that shows none
    EXPECT_EQ(pc::text_row(v, 2), "G\x84?? x");
    EXPECT_EQ(pc::text_row(v, 2, pc::RowText::utf8), "G\xC3\xA4?\xEF\xBF\xBD x");
    EXPECT_EQ(pc::text_row(v, 1), "");
    EXPECT_EQ(pc::text_row(v, 3), std::string(79, ' ') + "?");
}

} // namespace
