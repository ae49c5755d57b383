// Memory images and snapshot files of any content. The first byte picks the
// reader: a memory image to its own segment:offset, one to a given offset of
// the video segment, or the four snapshot planes (the rest split in four).
#include "fuzz/support.hpp"
#include "services/services.hpp"
#include "widgets/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::Pc& pc = fuzz::Pc::get();
    const uint8_t how = data[0] % 3;
    const uint16_t offset = uint16_t(data[1] | data[2] << 8);
    const std::string_view rest = fuzz::text_of(data + 3, size - 3);
    if (how == 2) {
        const size_t quarter = rest.size() / 4;
        for (int plane = 0; plane < 4; ++plane)
            pc.write_file(
                'C', "TEST.GR" + std::to_string(plane + 1),
                rest.substr(plane * quarter, plane == 3 ? std::string_view::npos : quarter));
    } else {
        pc.write_file('C', "BILD.DAT", rest);
    }
    fuzz::run_program([&] {
        if (how == 0) {
            set_memory_segment(program_data_segment());
            load_memory("C:\\BILD.DAT");
        } else if (how == 1) {
            set_memory_segment(kVideoSegment);
            write_port(0x3C4, 2);
            write_port(0x3C5, uint8_t(1 << (offset % 4)));
            load_memory("C:\\BILD.DAT", offset);
        } else {
            restore_screen("C:\\TEST");
        }
    });
    return 0;
}
