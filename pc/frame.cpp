#include "pc/frame.hpp"

#include <array>
#include <cstring>

namespace pc {

const uint32_t kVgaPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

namespace {

// A plane byte spread to eight nibbles, bit 7 (the leftmost pixel) into bit 0 of
// the lowest nibble: four lookups ORed together give the eight colour indices.
constexpr std::array<uint32_t, 256> make_spread() {
    std::array<uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) t[b] |= 1u << (4 * j);
    return t;
}
constexpr std::array<uint32_t, 256> kSpread = make_spread();

// Two neighbouring colour indices (left one low) to their two ARGB pixels.
std::array<uint64_t, 256> make_pairs() {
    std::array<uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = kVgaPalette[v & 15] | uint64_t(kVgaPalette[v >> 4]) << 32;
    return t;
}
const std::array<uint64_t, 256> kPairs = make_pairs();

// The arrow, tip at the top left: X outline (black), o fill (white).
// clang-format off
constexpr const char* kArrow[] = {
    "X",
    "XX",
    "XoX",
    "XooX",
    "XoooX",
    "XooooX",
    "XoooooX",
    "XooooooX",
    "XoooooooX",
    "XooooooooX",
    "XoooooXXXXX",
    "XooXooX",
    "XoX XooX",
    "XX  XooX",
    "X    XooX",
    "     XooX",
    "      XooX",
    "      XooX",
    "       XX",
};
// clang-format on

} // namespace

void compose_frame(const Video& v, uint32_t* argb) {
    const uint8_t* p0 = v.planes[0];
    const uint8_t* p1 = v.planes[1];
    const uint8_t* p2 = v.planes[2];
    const uint8_t* p3 = v.planes[3];
    for (int i = 0; i < kPlaneBytes; ++i, argb += 8) {
        const uint32_t nibbles =
            kSpread[p0[i]] | kSpread[p1[i]] << 1 | kSpread[p2[i]] << 2 | kSpread[p3[i]] << 3;
        const uint64_t pairs[4] = {kPairs[nibbles & 0xFF], kPairs[(nibbles >> 8) & 0xFF],
                                   kPairs[(nibbles >> 16) & 0xFF], kPairs[nibbles >> 24]};
        std::memcpy(argb, pairs, sizeof pairs);
    }
}

void draw_pointer(uint32_t* argb, int x, int y) {
    constexpr uint32_t kOutline = 0xFF000000;
    constexpr uint32_t kFill = 0xFFFFFFFF;
    const int rows = int(std::size(kArrow));
    for (int r = 0; r < rows; ++r) {
        const int py = y + r;
        if (py < 0 || py >= kScreenHeight) continue;
        uint32_t* line = argb + py * kScreenWidth;
        for (int c = 0; kArrow[r][c]; ++c) {
            const int px = x + c;
            if (px < 0 || px >= kScreenWidth || kArrow[r][c] == ' ') continue;
            line[px] = kArrow[r][c] == 'X' ? kOutline : kFill;
        }
    }
}

} // namespace pc
