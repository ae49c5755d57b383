// Code page 437, the PC's 8-bit character set, and its Unicode equivalents.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// What the display shows for a code: 0x01..0x1F and 0x7F are the PC's graphic
// symbols (☺ ☻ ♥ … ⌂), 0x00 is U+0000.
char32_t cp437_to_unicode(uint8_t code);
// -1 when no code shows that character. ASCII control characters map to
// themselves, so text survives a round trip through UTF-8.
int unicode_to_cp437(char32_t c);

// For host text: 0x00..0x1F and 0x7F stay ASCII control characters here.
std::string cp437_to_utf8(std::string_view text);
// Characters with no code, and malformed UTF-8, become '?'.
std::string utf8_to_cp437(std::string_view text);

} // namespace pc
