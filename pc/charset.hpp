// The display's 8 × 16 character set: a glyph for every code page 437 code,
// taken from a PSF console font through the font's Unicode table.
#pragma once
#include "pc/video.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace pc {

inline constexpr int kGlyphHeight = 16;
using Glyph = std::array<uint8_t, kGlyphHeight>; // one byte a row, bit 7 leftmost

// Where the font comes from: the environment variable SKAVO_FONT, else this.
inline constexpr const char* kFontSetting = "SKAVO_FONT";
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

struct CharsetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Charset {
  public:
    // PSF1 or PSF2, gzip-compressed or plain; the glyphs must be 8 × 16. Codes
    // the font cannot show get its '?'.
    static Charset load(const std::string& path); // throws CharsetError

    const Glyph& glyph(uint8_t code) const { return glyphs_[code]; }
    // The code drawn with exactly these rows; a glyph shared by several codes
    // reads as the printable ASCII one first.
    std::optional<uint8_t> code_of(const Glyph& rows) const;

  private:
    std::array<Glyph, 256> glyphs_{};
    std::map<Glyph, uint8_t> codes_;
};

// The character set of this process, loaded on first use. A font that cannot
// be loaded ends the process with a message naming the file and SKAVO_FONT.
const Charset& charset();

// The code shown in text cell (row, column), both from 1: its pixels must be
// exactly a glyph in colour 15 on colour 0. A blank cell reads as ' '.
std::optional<uint8_t> read_cell(const Video& v, int row, int column);

// Text row 1..kTextRows cell by cell as read_cell reads it, trailing blanks
// cut: in code page 437 with '?' where a cell shows no character, or in UTF-8
// (what skavo ctl text prints) with U+FFFD there, which no code shows.
enum class RowText { cp437, utf8 };
std::string text_row(const Video& v, int row, RowText form = RowText::cp437);

} // namespace pc
