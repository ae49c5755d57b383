/*
 * Checks saving, loading, peeking and poking of memory in two places: the video window, where port
 * writes choose the planes, and the program's 64 KB data segment. The tests set the current
 * segment, and for video the read plane or the write mask, before the calls, because peeks, pokes
 * and saves go by that state. Saved files are compared with images built here byte by byte, and
 * refused calls are told apart by the status they stop with.
 */
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <cstring>

namespace {

class Memory : public HeadlessPc {
  protected:
    // The file form is 0xFD, then segment, offset and length as little-endian words, then the
    // data. Segment 0xA000, offset 99 and three bytes give the header FD 00 A0 63 00 03 00. A
    // negative length takes the data's size; any other value lets the header disagree with the
    // data.
    static std::string image(uint16_t segment, uint16_t offset, std::string_view data,
                             int length = -1) {
        const uint16_t n = length < 0 ? uint16_t(data.size()) : uint16_t(length);
        std::string s{char(0xFD),          char(segment & 0xFF), char(segment >> 8),
                      char(offset & 0xFF), char(offset >> 8),    char(n & 0xFF),
                      char(n >> 8)};
        return s + std::string(data);
    }
    void select_read(int plane) {
        write_port(0x3CE, 4);
        write_port(0x3CF, uint8_t(plane));
    }
    // Takes one bit per plane, so a single write can reach several planes, while select_read takes
    // one plane number.
    void select_write(int mask) {
        write_port(0x3C4, 2);
        write_port(0x3C5, uint8_t(mask));
    }
};

TEST_F(Memory, SaveWritesTheHeaderAndThePlaneOfReadMapSelect) {
    for (int p = 0; p < 4; ++p) video().planes[p][100] = uint8_t(0x10 + p);
    set_memory_segment(kVideoSegment);
    select_read(2);
    save_memory("C:\\TEST.GR3", 99, 3);
    // The explicit length of 3 keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(read_host_file('C', "TEST.GR3"), image(0xA000, 99, std::string("\0\x12\0", 3)));
}

TEST_F(Memory, SnapshotRoundTripOfAllFourPlanes) {
    // The factor p + 3 gives each plane its own pattern, so planes swapped on the way back would
    // show.
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < pc::kPlaneBytes; ++i) video().planes[p][i] = uint8_t(i * (p + 3));
    pc::Video before = video();
    set_memory_segment(kVideoSegment);
    for (int p = 0; p < 4; ++p) {
        select_read(p);
        save_memory("C:\\test.GR" + std::to_string(p + 1), 0, 38400);
    }
    // 7 header bytes and 38400 data bytes.
    EXPECT_EQ(read_host_file('C', "test.GR1").size(), 38407u);
    std::memset(video().planes, 0, sizeof video().planes);
    const uint32_t generation = block().counters.video_generation;
    for (int p = 0; p < 4; ++p) {
        select_write(1 << p);
        load_memory("C:\\TEST.gr" + std::to_string(p + 1), 0);
    }
    EXPECT_GT(block().counters.video_generation, generation);
    EXPECT_EQ(std::memcmp(video().planes, before.planes, sizeof before.planes), 0);
}

TEST_F(Memory, LoadGoesToTheHeadersPlaceOrTheGivenOffset) {
    write_host_file('C', "a.img", image(0xA000, 10, "ab"));
    select_write(0b0101);
    load_memory("C:\\A.IMG");
    EXPECT_EQ(video().planes[0][10], 'a');
    EXPECT_EQ(video().planes[2][11], 'b');
    EXPECT_EQ(video().planes[1][10], 0);
    // With an offset: the current segment, whatever the header says; byte 0 is not looked at.
    std::string other = image(0xA000, 10, "xy");
    other[0] = 0;
    write_host_file('C', "b.img", other);
    set_memory_segment(program_data_segment());
    // Two bytes at 65534 end exactly on the segment's last byte.
    load_memory("C:\\B.IMG", 65534);
    EXPECT_EQ(peek_byte(65534), 'x');
    EXPECT_EQ(peek_byte(65535), 'y');
    EXPECT_EQ(video().planes[0][10], 'a');
}

TEST_F(Memory, PokeAndPeek) {
    set_memory_segment(program_data_segment());
    poke_byte(7, 42);
    EXPECT_EQ(peek_byte(7), 42);
    set_memory_segment(kVideoSegment);
    select_write(0b1010);
    select_read(3);
    poke_byte(38399, 0x5A);
    EXPECT_EQ(peek_byte(38399), 0x5A);
    EXPECT_EQ(video().planes[1][38399], 0x5A);
    EXPECT_EQ(video().planes[0][38399], 0);
    // The window has 38400 bytes, so 38399 above is the last offset taken.
    EXPECT_EQ(stop_status([] { poke_byte(38400, 1); }), 5);
    EXPECT_EQ(stop_status([] { peek_byte(40000); }), 5);
}

void silent() {}

TEST_F(Memory, RefusalsChangeNothing) {
    set_error_handler(silent); // no message in the text grid either
    // A fill other than zero lets the loop at the end notice bytes written by a load that was then
    // refused.
    std::memset(video().planes, 0x33, sizeof video().planes);
    struct Case {
        std::string bytes;
        int status;
    };
    // Status 62 is for files that end too early, 5 for ranges that do not fit: 38398 + 3 is 38401,
    // one past the window, and 65535 + 2 is 65537, one past the segment.
    const Case cases[] = {
        {"", 62},
        {std::string("\xFD\0\xA0\0\0", 5), 62},
        {image(0xA000, 0, "abc", 4), 62}, // shorter than its length
        {image(0xA000, 38398, "abc"), 5}, // past the video window
        {image(0xB800, 0, "abc"), 5},     // no memory there
        {image(0x1000, 65535, "ab"), 5},  // past the data area
        {image(0xA000, 0, std::string(38401, 'x')), 5},
    };
    for (const Case& c : cases) {
        write_host_file('C', "bad.img", c.bytes);
        EXPECT_EQ(stop_status([] { load_memory("C:\\BAD.IMG"); }), c.status) << c.bytes.size();
    }
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < pc::kPlaneBytes; ++i) ASSERT_EQ(video().planes[p][i], 0x33);
    set_memory_segment(program_data_segment());
    EXPECT_EQ(stop_status([] { load_memory("C:\\NONE.IMG"); }), 53);
    EXPECT_EQ(stop_status([] { load_memory("C:\\NODIR\\X.IMG", 0); }), 76);
}

TEST_F(Memory, SaveRefusesRangesAndOtherSegments) {
    set_memory_segment(kVideoSegment);
    // 1 + 38400 ends one byte past the window, although the length alone would fit.
    EXPECT_EQ(stop_status([] { save_memory("C:\\X", 1, 38400); }), 5);
    set_memory_segment(0x1234);
    EXPECT_EQ(stop_status([] { save_memory("C:\\X", 0, 1); }), 5);
    EXPECT_FALSE(host_file_exists('C', "X"));
    set_memory_segment(program_data_segment());
    write_host_file('C', "x", std::string(100, 'o')); // replaced whole, found without case
    poke_byte(65535, 'n');
    save_memory("C:\\X", 65535, 1);
    EXPECT_EQ(read_host_file('C', "x"), image(0x1000, 65535, "n"));
    EXPECT_FALSE(host_file_exists('C', "X"));
    EXPECT_EQ(stop_status([] { save_memory("C:\\NODIR\\X", 0, 1); }), 76);
}

TEST_F(Memory, ResetForgetsTheDataAndSelectsIt) {
    set_memory_segment(program_data_segment());
    // Written before the reset so that data surviving it would show as 9.
    poke_byte(1, 9);
    set_memory_segment(kVideoSegment);
    services::reset_program_state();
    EXPECT_EQ(peek_byte(1), 0); // the data segment again, emptied
}

} // namespace
