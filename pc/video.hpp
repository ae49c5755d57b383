// The VGA adapter in mode 12h: four bit planes behind one 38 400-byte window.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kBytesPerRow = kScreenWidth / 8;
inline constexpr int kPlaneBytes = kBytesPerRow * kScreenHeight; // 38 400
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;

struct Video {
    uint8_t planes[4][kPlaneBytes];
    uint8_t map_mask;      // sequencer register 2: planes that a window write reaches
    uint8_t read_map;      // graphics controller register 4: plane that a window read returns
    uint8_t seq_index;     // last index written to port 0x3C4
    uint8_t gc_index;      // last index written to port 0x3CE
    uint8_t cursor_row;    // text cursor, from 1, kept by the BIOS
    uint8_t cursor_column; // from 1
};

void reset(Video& v); // black screen, all planes writable, cursor at 1,1

inline int pixel(const Video& v, int x, int y) {
    const int i = y * kBytesPerRow + (x >> 3);
    const int bit = 7 - (x & 7);
    return ((v.planes[0][i] >> bit) & 1) | (((v.planes[1][i] >> bit) & 1) << 1) |
           (((v.planes[2][i] >> bit) & 1) << 2) | (((v.planes[3][i] >> bit) & 1) << 3);
}

inline void set_pixel(Video& v, int x, int y, int colour) {
    const int i = y * kBytesPerRow + (x >> 3);
    const uint8_t m = uint8_t(0x80 >> (x & 7));
    for (int p = 0; p < 4; ++p) {
        if (colour & (1 << p))
            v.planes[p][i] |= m;
        else
            v.planes[p][i] &= uint8_t(~m);
    }
}

// Bytes through the segment-0xA000 window, as the CPU sees them.
inline uint8_t window_read(const Video& v, int offset) {
    return v.planes[v.read_map & 3][offset];
}
inline void window_write(Video& v, int offset, uint8_t byte) {
    for (int p = 0; p < 4; ++p)
        if (v.map_mask & (1 << p)) v.planes[p][offset] = byte;
}

void write_port(Video& v, uint16_t port, uint8_t byte); // 0x3C4/5 and 0x3CE/F; others ignored

} // namespace pc
