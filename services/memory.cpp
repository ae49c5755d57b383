// Memory images: the video window at 0xA000 and the program's own data area.
#include "pc/host_files.hpp"
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the program's data sits has no meaning here but must not be 0xA000.
constexpr uint16_t kDataSegment = 0x1000;
constexpr size_t kDataBytes = 65536;
constexpr size_t kHeaderBytes = 7;
constexpr uint8_t kImageMark = 0xFD;

struct MemoryState {
    std::array<uint8_t, kDataBytes> data{};
    uint16_t segment = kDataSegment;
};
MemoryState memory;

std::string hex(uint16_t v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
}

// The memory behind a segment: its size, refusing any segment but the two.
size_t segment_bytes(uint16_t segment, std::string_view operation) {
    if (segment == kVideoSegment) return pc::kPlaneBytes;
    if (segment == kDataSegment) return kDataBytes;
    error_stop(ErrorCode::illegal_function_call,
               std::string(operation) + " segment &H" + hex(segment));
}

void check_range(uint16_t segment, size_t offset, size_t length, std::string_view operation) {
    if (offset + length > segment_bytes(segment, operation))
        error_stop(ErrorCode::illegal_function_call, std::string(operation) + " &H" + hex(segment) +
                                                         ":" + hex(uint16_t(offset)) + " + " +
                                                         std::to_string(length));
}

} // namespace

namespace services {
void reset_memory() {
    memory.data.fill(0);
    memory.segment = kDataSegment;
}
} // namespace services

uint16_t program_data_segment() {
    services::step();
    return kDataSegment;
}

// Any value is taken; a segment that holds no memory is refused when used.
void set_memory_segment(uint16_t segment) {
    services::step();
    memory.segment = segment;
}

void write_port(uint16_t port, uint8_t byte) {
    services::step();
    pc::write_port(services::machine().video, port, byte);
}

void save_memory(std::string_view file, uint16_t offset, uint16_t length) {
    services::step();
    check_range(memory.segment, offset, length, "save_memory");
    std::vector<uint8_t> image(kHeaderBytes + length);
    image[0] = kImageMark;
    const uint16_t header[3] = {memory.segment, offset, length};
    for (int i = 0; i < 3; ++i) {
        image[1 + 2 * i] = uint8_t(header[i]);
        image[2 + 2 * i] = uint8_t(header[i] >> 8);
    }
    uint8_t* out = image.data() + kHeaderBytes;
    if (memory.segment == kVideoSegment) {
        const pc::Video& v = services::machine().video;
        // What window_read gives for every byte: the plane of read map select.
        std::memcpy(out, v.planes[v.read_map & 3] + offset, length);
    } else {
        std::memcpy(out, memory.data.data() + offset, length);
    }
    const pc::HostPath path = pc::resolve_for_writing(file, pc::NewEntry::file);
    if (path.error != pc::DosError::none) services::dos_error_stop(path.error, file);
    if (path.is_directory) services::dos_error_stop(pc::DosError::access_denied, file);
    if (const pc::DosError e = pc::write_host_file(path.host, image.data(), image.size());
        e != pc::DosError::none)
        services::dos_error_stop(e, file);
}

namespace {

// Everything is checked before the first byte lands: a refused image changes
// nothing. The data then goes straight into place, and a load with no plane in
// the map mask reads nothing past the header.
void load_image(std::string_view file, bool has_offset, uint16_t offset) {
    services::step();
    const pc::HostPath path = pc::resolve(file);
    if (path.error != pc::DosError::none) services::dos_error_stop(path.error, file);
    if (!path.exists) services::dos_error_stop(pc::DosError::file_not_found, file);
    if (path.is_directory) services::dos_error_stop(pc::DosError::access_denied, file);
    const pc::HostOpened opened = pc::open_host_file(path.host, pc::HostOpen::read);
    if (opened.fd < 0) services::dos_error_stop(opened.error, file);
    const pc::HostFd fd(opened.fd);
    const uint64_t file_size = opened.size;
    // A file of known size is read whole at once into a buffer and copied
    // into place: one call, and a read straight into video memory costs more
    // than the copy. Anything else is read to the end of its image only.
    constexpr size_t kLargestImage = kHeaderBytes + 65535;
    thread_local std::vector<uint8_t> buffer(kLargestImage);
    const bool is_whole = opened.is_regular && file_size > 0; // /proc tells no size
    const pc::HostRead head = pc::read_host_fully(
        fd.get(), buffer.data(),
        is_whole ? size_t(std::min<uint64_t>(file_size, kLargestImage)) : kHeaderBytes);
    if (head.error != pc::DosError::none) services::dos_error_stop(head.error, file);
    if (head.got < kHeaderBytes) error_stop(ErrorCode::input_past_end, file);
    const uint8_t* header = buffer.data();
    const auto field = [&](int i) { return uint16_t(header[1 + 2 * i] | header[2 + 2 * i] << 8); };
    const uint16_t segment = has_offset ? memory.segment : field(0);
    if (!has_offset) offset = field(1);
    const uint16_t length = field(2);
    if (file_size < kHeaderBytes + length) error_stop(ErrorCode::input_past_end, file);
    check_range(segment, offset, length, "load_memory");

    std::array<uint8_t*, 4> places{};
    size_t count = 0;
    pc::MachineBlock* b = nullptr;
    if (segment == kVideoSegment) {
        b = &services::machine();
        // What window_write does for every byte: each plane of the map mask.
        for (int p = 0; p < 4; ++p)
            if (b->video.map_mask & (1 << p)) places[count++] = b->video.planes[p] + offset;
    } else {
        places[count++] = memory.data.data() + offset;
    }
    if (count == 0) return;
    const uint8_t* data = buffer.data() + kHeaderBytes;
    if (!is_whole) {
        const pc::HostRead rest = pc::read_host_fully(fd.get(), places[0], length);
        if (rest.error != pc::DosError::none) services::dos_error_stop(rest.error, file);
        if (rest.got < length) error_stop(ErrorCode::input_past_end, file);
        data = places[0];
    } else if (head.got < kHeaderBytes + length) {
        error_stop(ErrorCode::input_past_end, file); // cut short meanwhile
    }
    for (size_t i = 0; i < count; ++i)
        if (places[i] != data) std::memcpy(places[i], data, length);
    if (b) pc::notify_video(*b);
}

} // namespace

void load_memory(std::string_view file) {
    load_image(file, false, 0);
}
void load_memory(std::string_view file, uint16_t offset) {
    load_image(file, true, offset);
}

void poke_byte(uint16_t offset, uint8_t byte) {
    services::step();
    check_range(memory.segment, offset, 1, "poke_byte");
    if (memory.segment == kVideoSegment) {
        pc::MachineBlock& b = services::machine();
        pc::window_write(b.video, offset, byte);
        pc::notify_video(b);
    } else {
        memory.data[offset] = byte;
    }
}

uint8_t peek_byte(uint16_t offset) {
    services::step();
    check_range(memory.segment, offset, 1, "peek_byte");
    if (memory.segment == kVideoSegment) return pc::window_read(services::machine().video, offset);
    return memory.data[offset];
}
