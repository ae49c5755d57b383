#include "pc/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {

namespace {

constexpr char16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

constexpr std::array<char16_t, 256> kTable = [] {
    std::array<char16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = c < 0x20    ? kLow[c]
                       : c == 0x7F ? char16_t(0x2302)
                       : c < 0x80  ? char16_t(c)
                                   : kHigh[c - 0x80];
    return t;
}();

// Sorted (character, code) pairs of every code whose character is not ASCII.
const auto& reverse_table() {
    static const auto table = [] {
        std::array<std::pair<char32_t, uint8_t>, 160> t{};
        size_t n = 0;
        for (int c = 1; c < 256; ++c)
            if (kTable[size_t(c)] >= 0x80) t[n++] = {kTable[size_t(c)], uint8_t(c)};
        std::sort(t.begin(), t.begin() + n);
        return std::pair{t, n};
    }();
    return table;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t cp437_to_unicode(uint8_t code) {
    return kTable[code];
}

int unicode_to_cp437(char32_t c) {
    if (c < 0x80) return int(c);
    const auto& [table, n] = reverse_table();
    const auto end = table.begin() + n;
    const auto it = std::lower_bound(table.begin(), end, std::pair{c, uint8_t(0)});
    if (it != end && it->first == c) return it->second;
    return -1;
}

namespace {
// Both ways, ASCII stays as it is: most names are nothing else.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}
} // namespace

std::string cp437_to_utf8(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const uint8_t code = uint8_t(ch);
        append_utf8(out, code < 0x80 ? char32_t(code) : cp437_to_unicode(code));
    }
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        }
        bool is_valid = length > 0 && i + size_t(length) <= text.size();
        for (int k = 1; is_valid && k < length; ++k) {
            const uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                is_valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // An overlong form is malformed too: it would put a '/' or NUL into a DOS name.
        constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (is_valid && c < kSmallest[length]) is_valid = false;
        if (!is_valid) {
            out += '?';
            ++i;
            continue;
        }
        const int code = unicode_to_cp437(c);
        out += code < 0 ? '?' : char(code);
        i += size_t(length);
    }
    return out;
}

} // namespace pc
