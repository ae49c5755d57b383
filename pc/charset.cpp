/*
 * Turns an 8 x 16 PSF console font into one glyph for each of the 256 codes of code page 437, and
 * reads text back from the screen's pixels. load_charset reads and parses the file, fills the
 * glyph table, then builds the reverse index that code_of searches. read_cell packs a cell's
 * pixels in the same bit layout as the glyphs, so a character is found by exact equality, and
 * text_row joins such cells into a line. display_charset loads its font once and keeps the result,
 * error included, for the life of the process.
 */
#include "pc/charset.hpp"

#include "pc/cp437.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace pc {

namespace {

// Counts bytes after decompression, so a small compressed file cannot grow without limit in
// memory.
constexpr size_t kMaxFontBytes = 4 << 20;

// Why the file gives no data, or an empty text.
std::string read_file(const std::string& path, std::vector<uint8_t>& data) {
    gzFile file = gzopen(path.c_str(), "rb"); // reads plain files as they are
    if (!file) return "cannot open " + path + ": " + std::strerror(errno);
    uint8_t buffer[65536];
    int n = 0;
    // gzread gives 0 at the end and a negative number on an error. Stopping for size leaves n
    // positive, so that case gets the message about size below, not the one about damage.
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
        if (data.size() > kMaxFontBytes) break;
    }
    const bool is_broken = n < 0;
    gzclose(file);
    if (is_broken) return "cannot read " + path + ": damaged compressed data";
    if (data.size() > kMaxFontBytes) return path + " is too large for a console font";
    return {};
}

// Needs four readable bytes at p. The top byte is widened before the shift because 0x80 or more
// shifted by 24 would not fit a signed int.
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

struct PsfFont {
    std::vector<Glyph> glyphs;
    std::unordered_map<char32_t, size_t> glyph_of; // first glyph listed for a character
};

// A PSF2 Unicode entry is UTF-8; only single characters matter here, not sequences.
void add_utf8_entry(PsfFont& font, std::string_view entry, size_t glyph) {
    size_t i = 0;
    while (i < entry.size()) {
        const uint8_t lead = uint8_t(entry[i]);
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                                                   : 4;
        if (i + size_t(length) > entry.size()) return;
        // The mask strips the length bits from the lead byte, and each following byte adds six
        // bits. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9. A character cut off
        // by the end of the entry is dropped.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) c = (c << 6) | (uint8_t(entry[i + size_t(k)]) & 0x3F);
        font.glyph_of.emplace(c, glyph);
        i += size_t(length);
    }
}

// Why data is no font of 8 x 16 glyphs, or an empty text.
std::string parse_psf(const std::vector<uint8_t>& data, const std::string& path, PsfFont& font) {
    auto fail = [&](const char* why) { return path + ": " + why; };
    size_t count = 0, stride = 0, start = 0;
    bool has_table = false, is_psf2 = false;
    // PSF1 has a four-byte header: the magic, a mode byte and the bytes per glyph. Its width is
    // fixed at 8 pixels, so only the height needs checking.
    if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
        count = (data[2] & 1) ? 512 : 256;
        has_table = data[2] & 6;
        stride = data[3];
        start = 4;
    } else if (data.size() >= 32 && le32(&data[0]) == 0x864AB572) {
        is_psf2 = true;
        // PSF2 states its own header length, so the glyphs are found from that field and not from
        // the 32 bytes read here.
        start = le32(&data[8]);
        has_table = le32(&data[12]) & 1;
        count = le32(&data[16]);
        stride = le32(&data[20]);
        if (le32(&data[24]) != kGlyphHeight || le32(&data[28]) != 8)
            return fail("the glyphs are not 8 x 16 pixels");
    } else {
        return fail("not a PSF console font");
    }
    // At 8 pixels wide a row is one byte, so the stride equals the height. This test must stay
    // ahead of the next one, which divides by stride and would otherwise meet a zero.
    if (stride != kGlyphHeight) return fail("the glyphs are not 8 x 16 pixels");
    // Dividing avoids the overflow that count * stride could have with a huge count, and testing
    // start first keeps the subtraction from wrapping. A 4100-byte file with start 4 has room for
    // 4096 / 16 = 256 glyphs.
    if (count == 0 || start > data.size() || count > (data.size() - start) / stride)
        return fail("the font file is cut short");
    font.glyphs.resize(count);
    for (size_t g = 0; g < count; ++g)
        std::memcpy(font.glyphs[g].data(), &data[start + g * stride], kGlyphHeight);
    if (!has_table) {
        // Without a table a 256-glyph font is taken to be in code order.
        for (size_t g = 0; g < count && g < 256; ++g)
            font.glyph_of.emplace(cp437_to_unicode(uint8_t(g)), g);
        return {};
    }
    // The table follows the last glyph, with one entry per glyph in the same order. If it ends
    // early, the remaining glyphs simply get no character.
    size_t p = start + count * stride;
    for (size_t g = 0; g < count && p < data.size(); ++g) {
        if (is_psf2) {
            // 0xFF ends a glyph's entry and 0xFE opens its sequences. Neither byte occurs in
            // UTF-8, so a plain byte search finds them. Without an end mark the entry runs to the
            // end of the data, and p then passes it and stops the loop.
            const size_t end = std::min(
                data.size(), size_t(std::find(data.begin() + p, data.end(), 0xFF) - data.begin()));
            const size_t seq =
                size_t(std::find(data.begin() + p, data.begin() + end, 0xFE) - data.begin());
            add_utf8_entry(font, std::string_view(reinterpret_cast<const char*>(&data[p]), seq - p),
                           g);
            p = end + 1;
        } else {
            // PSF1 entries are little-endian 16-bit units. After 0xFFFE the units belong to
            // sequences, so they are passed over until 0xFFFF ends the entry.
            bool is_sequence = false;
            for (; p + 1 < data.size(); p += 2) {
                const char16_t v = char16_t(data[p] | data[p + 1] << 8);
                if (v == 0xFFFF) break;
                if (v == 0xFFFE) is_sequence = true;
                if (!is_sequence) font.glyph_of.emplace(v, g);
            }
            p += 2;
        }
    }
    return {};
}

// Second choices where console fonts often name a character differently.
char32_t alternative(uint8_t code) {
    // 0 means there is no second choice. 0xF9 and 0xFA swap the two middle dots, so a font with
    // only one of them serves both codes.
    switch (code) {
    case 0x00: return U' ';
    case 0x10: return 0x25B6; // ▶
    case 0x11: return 0x25C0; // ◀
    case 0x7F: return 0x2206;
    case 0xE1: return 0x03B2; // β
    case 0xE6: return 0x03BC; // μ
    case 0xEE: return 0x2208; // ∈
    case 0xF9: return 0x00B7;
    case 0xFA: return 0x2219;
    case 0xFE: return 0x25AA;
    case 0xFF: return U' ';
    default: return 0;
    }
}

// Shapes drawn in the cell for codes a console font may lack: the shade and
// block elements, and the pictures code page 437 gives the control codes.
// Each picture is its rows from the given one down; the rest stay blank.
std::optional<Glyph> drawn_glyph(uint8_t code) {
    // Both helpers draw into the same g and return a copy, so calls can be layered. Bit 0x80 is
    // the leftmost pixel, as in read_cell.
    Glyph g{};
    auto rows = [&g](size_t first, std::initializer_list<uint8_t> bits) {
        std::copy(bits.begin(), bits.end(), g.begin() + first);
        return g;
    };
    auto every_row = [&g](uint8_t even, uint8_t odd) {
        for (size_t r = 0; r < g.size(); ++r) g[r] = r % 2 ? odd : even;
        return g;
    };
    switch (code) {
    case 0x01: return rows(2, {0x3C, 0x42, 0xA5, 0x81, 0x81, 0xA5, 0x99, 0x42, 0x3C}); // ☺
    case 0x02: return rows(2, {0x3C, 0x7E, 0xDB, 0xFF, 0xFF, 0xDB, 0xE7, 0x7E, 0x3C}); // ☻
    case 0x03: return rows(3, {0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10});             // ♥
    case 0x04: return rows(3, {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10});             // ♦
    case 0x05: return rows(2, {0x18, 0x3C, 0x3C, 0xDB, 0xFF, 0xFF, 0xDB, 0x18, 0x3C}); // ♣
    case 0x06: return rows(2, {0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x18, 0x18, 0x3C}); // ♠
    case 0x07: return rows(6, {0x18, 0x3C, 0x3C, 0x18});                               // •
    // The cell is filled first, then rows 6 to 9 are overwritten, so the zero bits cut a dark dot
    // out of the full block.
    case 0x08:                                                                         // ◘
        every_row(0xFF, 0xFF);
        return rows(6, {0xE7, 0xC3, 0xC3, 0xE7});
    case 0x09: return rows(5, {0x3C, 0x66, 0x42, 0x42, 0x66, 0x3C}); // ○
    case 0x0A:                                                       // ◙
        every_row(0xFF, 0xFF);
        return rows(5, {0xC3, 0x99, 0xBD, 0xBD, 0x99, 0xC3});
    case 0x0B: return rows(2, {0x1E, 0x06, 0x0A, 0x12, 0x78, 0xCC, 0xCC, 0xCC, 0x78}); // ♂
    case 0x0C: return rows(2, {0x3C, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x7E, 0x18, 0x18}); // ♀
    case 0x0D: return rows(2, {0x18, 0x1C, 0x16, 0x12, 0x10, 0x10, 0x70, 0xF0, 0x60}); // ♪
    case 0x0E: return rows(2, {0x3F, 0x21, 0x3F, 0x21, 0x21, 0x23, 0x67, 0xE6, 0xC0}); // ♫
    case 0x0F:                                                                         // ☼
        return rows(2, {0x18, 0x99, 0x5A, 0x3C, 0xE7, 0xE7, 0x3C, 0x5A, 0x99, 0x18});
    case 0x12: return rows(2, {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18}); // ↕
    case 0x16: return rows(9, {0xFE, 0xFE, 0xFE});                                     // ▬
    case 0x17:                                                                         // ↨
        return rows(2, {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x7E});
    case 0x1C: return rows(6, {0xC0, 0xC0, 0xC0, 0xC0, 0xFE}); // ∟
    case 0x1D: return rows(6, {0x24, 0x66, 0xFF, 0x66, 0x24}); // ↔
    // The shades set 2, 4 and 6 of the 8 pixels in each row, with the pattern changing between
    // even and odd rows.
    case 0xB0: return every_row(0x11, 0x44);                   // ░
    case 0xB1: return every_row(0x55, 0xAA);                   // ▒
    case 0xB2: return every_row(0xEE, 0xBB);                   // ▓, ░ inverted
    case 0xDB: return every_row(0xFF, 0xFF);                   // █
    case 0xDC: return rows(8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); // ▄
    case 0xDD: return every_row(0xF0, 0xF0);                                     // ▌
    case 0xDE: return every_row(0x0F, 0x0F);                                     // ▐
    case 0xDF: return rows(0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); // ▀
    default: return std::nullopt;
    }
}

} // namespace

// A failed read or parse returns at once with its message. Otherwise a code takes the first that
// exists of the font's glyph, the font's alternative, the drawn shape and '?'.
LoadedCharset load_charset(const std::string& path) {
    std::vector<uint8_t> data;
    if (std::string error = read_file(path, data); !error.empty()) return {std::move(error)};
    PsfFont font;
    if (std::string error = parse_psf(data, path, font); !error.empty()) return {std::move(error)};
    auto find = [&](char32_t c) -> const Glyph* {
        const auto it = font.glyph_of.find(c);
        return it == font.glyph_of.end() ? nullptr : &font.glyphs[it->second];
    };
    // '?' rather than U+FFFD: console fonts draw that as a diamond, a real character here.
    const Glyph* fallback = find(U'?');
    LoadedCharset loaded;
    Charset& set = loaded.charset;
    std::array<bool, 256> is_own{};
    for (int code = 0; code < 256; ++code) {
        const Glyph* g = find(cp437_to_unicode(uint8_t(code)));
        if (!g && alternative(uint8_t(code))) g = find(alternative(uint8_t(code)));
        const std::optional<Glyph> drawn = g ? std::nullopt : drawn_glyph(uint8_t(code));
        // Settled before the fallback is assigned, so a code that merely shows '?' does not count
        // as having a glyph of its own.
        is_own[size_t(code)] = g != nullptr || drawn.has_value();
        // These codes are meant to look empty, so they never take the '?' glyph.
        const bool is_blank = code == 0x00 || code == 0x20 || code == 0xFF;
        if (!g && !drawn && !is_blank) g = fallback;
        if (drawn)
            set.glyphs_[size_t(code)] = *drawn;
        else if (g)
            set.glyphs_[size_t(code)] = *g;
    }
    // Where codes share a glyph, it reads as a code the font has, printable ASCII first.
    for (const bool is_second_round : {false, true})
        for (int k = 0; k < 256; ++k) {
            // Runs 32 to 255, then 0 to 31. emplace keeps the first code for a glyph, so a blank
            // shared by 0x20 and 0x00 reads as 0x20. Codes without a glyph of their own wait for
            // the second round, so the '?' shape reads as '?'.
            const int code = (k + 32) % 256;
            if (is_own[size_t(code)] != is_second_round)
                set.codes_.emplace(set.glyphs_[size_t(code)], uint8_t(code));
        }
    return loaded;
}

// Only an exact match of all the rows counts; one differing pixel gives no code.
std::optional<uint8_t> Charset::code_of(const Glyph& rows) const {
    const auto it = codes_.find(rows);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
}

const LoadedCharset& display_charset() {
    static const LoadedCharset loaded = [] {
        // Read on the first call only, so later changes to the environment have no effect. An
        // empty value counts as unset.
        const char* setting = std::getenv(kFontSetting);
        LoadedCharset set = load_charset(setting && *setting ? setting : kDefaultFontPath);
        if (!set.error.empty())
            set.error = "no character set for the display: " + set.error + " (set " + kFontSetting +
                        " to an 8x16 PSF font)";
        return set;
    }();
    return loaded;
}

// Rows and columns count from 1: row 2, column 3 starts at pixel x 16, y 16. Only colour 15 on
// colour 0 can be text; one pixel of another colour makes the cell unreadable.
std::optional<uint8_t> read_cell(const Video& v, int row, int column) {
    if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return std::nullopt;
    Glyph rows{};
    const int x0 = 8 * (column - 1);
    const int y0 = kGlyphHeight * (row - 1);
    for (int r = 0; r < kGlyphHeight; ++r) {
        uint8_t bits = 0;
        for (int c = 0; c < 8; ++c) {
            const int colour = pixel(v, x0 + c, y0 + r);
            if (colour == 15)
                bits |= uint8_t(0x80 >> c);
            else if (colour != 0)
                return std::nullopt;
        }
        rows[size_t(r)] = bits;
    }
    // An empty cell is a space whatever the character set holds, even when it has no blank glyph.
    if (rows == Glyph{}) return uint8_t(' ');
    return charset().code_of(rows);
}

// Unreadable cells keep their place as '?' or U+FFFD, so columns stay aligned. A row off the
// screen therefore gives a full line of those marks, while a blank row gives an empty string.
std::string text_row(const Video& v, int row, RowText form) {
    std::string text;
    for (int column = 1; column <= kTextColumns; ++column) {
        const std::optional<uint8_t> code = read_cell(v, row, column);
        if (form == RowText::cp437)
            text += char(code.value_or('?'));
        else
            text += code ? cp437_to_utf8(std::string(1, char(*code))) : "\xEF\xBF\xBD";
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace pc
