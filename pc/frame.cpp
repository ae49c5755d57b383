#include "pc/frame.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

static_assert(std::size(kArrow) == kPointerRows);

void compose_frame_by_tables(const Video& v, uint32_t* argb) {
    compose_rows_by_tables(v, argb, 0, kScreenHeight);
}

void compose_rows_by_tables(const Video& v, uint32_t* argb, int first, int end) {
    const uint8_t* p0 = v.planes[0];
    const uint8_t* p1 = v.planes[1];
    const uint8_t* p2 = v.planes[2];
    const uint8_t* p3 = v.planes[3];
    argb += first * kScreenWidth;
    for (int i = first * kBytesPerRow; i < end * kBytesPerRow; ++i, argb += 8) {
        const uint32_t nibbles =
            kSpread[p0[i]] | kSpread[p1[i]] << 1 | kSpread[p2[i]] << 2 | kSpread[p3[i]] << 3;
        const uint64_t pairs[4] = {kPairs[nibbles & 0xFF], kPairs[(nibbles >> 8) & 0xFF],
                                   kPairs[(nibbles >> 16) & 0xFF], kPairs[nibbles >> 24]};
        std::memcpy(argb, pairs, sizeof pairs);
    }
}

namespace {

#if defined(__x86_64__)
#define SKAVO_AVX2 __attribute__((target("avx2")))

SKAVO_AVX2 __m256i channel_table(int shift) {
    alignas(16) uint8_t t[16];
    for (int c = 0; c < 16; ++c) t[c] = uint8_t(kVgaPalette[c] >> shift);
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// Four bytes of a plane as one byte a pixel: weight where the pixel's bit is set.
SKAVO_AVX2 __m256i plane_bits(const uint8_t* bytes, int weight) {
    // Bytes 0 and 1 to the low half's sixteen pixels, 2 and 3 to the high half's.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, //
                                            2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bits = _mm256_set1_epi64x(0x0102040810204080);
    uint32_t four;
    std::memcpy(&four, bytes, 4);
    const __m256i spread_bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(int(four)), spread);
    const __m256i is_set = _mm256_cmpeq_epi8(_mm256_and_si256(spread_bytes, bits), bits);
    return _mm256_and_si256(is_set, _mm256_set1_epi8(char(weight)));
}

// 32 pixels a step: the colour index of each pixel, then each channel of its
// colour looked up in a 16-byte table and the four channels interleaved.
SKAVO_AVX2 void compose_by_vectors(const Video& v, uint32_t* argb, int first, int end) {
    const __m256i blue = channel_table(0), green = channel_table(8), red = channel_table(16),
                  alpha = channel_table(24);
    argb += first * kScreenWidth;
    for (int i = first * kBytesPerRow; i < end * kBytesPerRow; i += 4, argb += 32) {
        const __m256i index = _mm256_or_si256(
            _mm256_or_si256(plane_bits(v.planes[0] + i, 1), plane_bits(v.planes[1] + i, 2)),
            _mm256_or_si256(plane_bits(v.planes[2] + i, 4), plane_bits(v.planes[3] + i, 8)));
        const __m256i b = _mm256_shuffle_epi8(blue, index), g = _mm256_shuffle_epi8(green, index),
                      r = _mm256_shuffle_epi8(red, index), a = _mm256_shuffle_epi8(alpha, index);
        const __m256i bg_low = _mm256_unpacklo_epi8(b, g), bg_high = _mm256_unpackhi_epi8(b, g);
        const __m256i ra_low = _mm256_unpacklo_epi8(r, a), ra_high = _mm256_unpackhi_epi8(r, a);
        // Each half keeps its own pixels: 0-3 beside 16-19, 4-7 beside 20-23, ...
        const __m256i q0 = _mm256_unpacklo_epi16(bg_low, ra_low);
        const __m256i q1 = _mm256_unpackhi_epi16(bg_low, ra_low);
        const __m256i q2 = _mm256_unpacklo_epi16(bg_high, ra_high);
        const __m256i q3 = _mm256_unpackhi_epi16(bg_high, ra_high);
        auto* out = reinterpret_cast<__m256i*>(argb);
        _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    }
}
#endif

using Compose = void (*)(const Video&, uint32_t*, int, int);

Compose best_compose() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return compose_by_vectors;
#endif
    return compose_rows_by_tables;
}

} // namespace

void compose_frame(const Video& v, uint32_t* argb) {
    compose_rows(v, argb, 0, kScreenHeight);
}

void compose_rows(const Video& v, uint32_t* argb, int first, int end) {
    static const Compose compose = best_compose();
    compose(v, argb, std::max(first, 0), std::min(end, kScreenHeight));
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
