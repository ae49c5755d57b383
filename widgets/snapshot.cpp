// The desktop's one copy of its picture: four plane files of 38 400 bytes,
// written through the read map select and read back through the map mask.
#include "widgets/snapshot.hpp"

#include "services/services.hpp"

#include <string>

namespace {

constexpr uint16_t plane_bytes = 38400;
constexpr uint8_t all_planes = 0x0F;

std::string plane_file(std::string_view base, std::string_view extension, int plane) {
    std::string name(base);
    name += extension;
    name += char('1' + plane);
    return name;
}

void set_map_mask(uint8_t mask) {
    write_port(0x3C4, 2);
    write_port(0x3C5, mask);
}

} // namespace

void save_screen(std::string_view base) {
    set_memory_segment(kVideoSegment);
    for (int p = 0; p < 4; ++p) {
        write_port(0x3CE, 4);
        write_port(0x3CF, uint8_t(p));
        save_memory(plane_file(base, ".GR", p), 0, plane_bytes);
    }
    set_memory_segment(program_data_segment());
}

void restore_screen(std::string_view base) {
    set_memory_segment(kVideoSegment);
    // load_memory checks each file before its plane changes: a missing, short or
    // oversized file stops the program with its message, never with a plane
    // written past its end.
    for (int p = 0; p < 4; ++p) {
        set_map_mask(uint8_t(1 << p));
        load_memory(plane_file(base, ".gr", p), 0);
    }
    set_map_mask(all_planes);
}
