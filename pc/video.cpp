#include "pc/video.hpp"

#include <cstring>

namespace pc {

void reset(Video& v) {
    std::memset(v.planes, 0, sizeof v.planes);
    v.map_mask = 0x0F;
    v.read_map = 0;
    v.seq_index = 0;
    v.gc_index = 0;
    v.cursor_row = 1;
    v.cursor_column = 1;
}

void write_port(Video& v, uint16_t port, uint8_t byte) {
    switch (port) {
    case 0x3C4: v.seq_index = byte; break;
    case 0x3C5:
        if (v.seq_index == 2) v.map_mask = byte & 0x0F;
        break;
    case 0x3CE: v.gc_index = byte; break;
    case 0x3CF:
        if (v.gc_index == 4) v.read_map = byte & 3;
        break;
    default: break;
    }
}

} // namespace pc
