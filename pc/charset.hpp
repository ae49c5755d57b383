// The display's 8 × 16 character set: a glyph for every code page 437 code,
// taken from a PSF console font through the font's Unicode table.
#pragma once
#include "pc/video.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pc {

inline constexpr int kGlyphHeight = 16;
using Glyph = std::array<uint8_t, kGlyphHeight>; // one byte a row, bit 7 leftmost

// Where the font comes from: the environment variable SKAVO_FONT, else this.
inline constexpr const char* kFontSetting = "SKAVO_FONT";
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

struct LoadedCharset;

class Charset {
  public:
    const Glyph& glyph(uint8_t code) const { return glyphs_[code]; }
    // The code drawn with exactly these rows; a glyph shared by several codes
    // reads as the printable ASCII one first.
    std::optional<uint8_t> code_of(const Glyph& rows) const;

  private:
    friend LoadedCharset load_charset(const std::string& path);
    std::array<Glyph, 256> glyphs_{}; // all blank in a set that was not loaded
    std::map<Glyph, uint8_t> codes_;
};

struct LoadedCharset {
    std::string error{}; // why there is no set, naming the file; empty when loaded
    Charset charset{};
};
// PSF1 or PSF2, gzip-compressed or plain; the glyphs must be 8 × 16. The
// shade and block elements and the control codes' pictures the font lacks
// are drawn in the cell; other codes it cannot show get its '?'.
LoadedCharset load_charset(const std::string& path);

// The character set of this process, loaded on first use. When the font
// cannot be loaded, every glyph is blank and error says why, naming the file
// and SKAVO_FONT: what a program without its display does is its own choice.
const LoadedCharset& display_charset();
inline const Charset& charset() {
    return display_charset().charset;
}

// The code shown in text cell (row, column), both from 1: its pixels must be
// exactly a glyph in colour 15 on colour 0. A blank cell reads as ' '.
std::optional<uint8_t> read_cell(const Video& v, int row, int column);

// Text row 1..kTextRows cell by cell as read_cell reads it, trailing blanks
// cut: in code page 437 with '?' where a cell shows no character, or in UTF-8
// (what skavo ctl text prints) with U+FFFD there, which no code shows.
enum class RowText { cp437, utf8 };
std::string text_row(const Video& v, int row, RowText form = RowText::cp437);

} // namespace pc
