#include "widgets/snapshot.hpp"

#include "services/services.hpp"
#include "tests/support/headless.hpp"
#include "tests/widgets/stops.hpp"

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr size_t file_bytes = 38407;

class Snapshot : public HeadlessPc {
  protected:
    // A picture in which every plane differs and every colour occurs.
    void paint_pattern() {
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x)
                pc::set_pixel(video(), x, y, (x / 3 + y * 7 + (x * y) % 5) & 15);
    }
    std::vector<int> screen() {
        std::vector<int> s;
        s.reserve(pc::kScreenWidth * pc::kScreenHeight);
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x) s.push_back(pixel(x, y));
        return s;
    }
    // The error stop prints its message in the text grid at the cursor.
    static constexpr int message_row = 29;
    void draw_over() {
        fill_box(100, 100, 500, 400, 9);
        draw_line(0, 0, 639, 479, 14);
        print_line("Hallo");
    }
};

TEST_F(Snapshot, SavedPlaneFilesHoldTheHeaderAndThePlane) {
    paint_pattern();
    save_screen("C:\\test");
    for (int p = 0; p < 4; ++p) {
        const std::string name = "test.GR" + std::to_string(p + 1);
        const std::string bytes = read_host_file('C', name);
        ASSERT_EQ(bytes.size(), file_bytes) << name;
        EXPECT_EQ(bytes.substr(0, 7), std::string("\xFD\x00\xA0\x00\x00\x00\x96", 7)) << name;
        EXPECT_EQ(std::memcmp(bytes.data() + 7, video().planes[p], pc::kPlaneBytes), 0) << name;
    }
}

TEST_F(Snapshot, RestoreBringsBackEveryPixel) {
    paint_pattern();
    const std::vector<int> saved = screen();
    save_screen("C:\\test");
    draw_over();
    ASSERT_NE(screen(), saved);
    restore_screen("C:\\test");
    EXPECT_EQ(screen(), saved);
    EXPECT_EQ(video().map_mask, 0x0F);
}

TEST_F(Snapshot, RestoreReadsTheFilesUnderAnySpelling) {
    paint_pattern();
    const std::vector<int> saved = screen();
    save_screen("C:\\test");
    draw_over();
    restore_screen("c:\\TEST");
    EXPECT_EQ(screen(), saved);
}

TEST_F(Snapshot, SaveLeavesTheVideoSegmentForTheProgramsData) {
    save_screen("C:\\test");
    poke_byte(0, 0xFF);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(video().planes[p][0], 0) << p;
}

// Each file is checked before its plane changes: a bad file stops the restore
// with its message, its plane and those after it untouched.
TEST_F(Snapshot, ABadFileStopsBeforeItsPlaneChanges) {
    struct Case {
        const char* what;
        int file; // 1..4
        int status;
        std::function<std::string(std::string)> spoil;
    };
    const std::vector<Case> cases = {
        {"missing", 4, file_not_found, nullptr},
        {"shorter than its length", 4, input_past_end,
         [](std::string b) { return b.substr(0, 20000); }},
        {"one byte short", 3, input_past_end, [](std::string b) { return b.substr(0, 38406); }},
        {"header only", 2, input_past_end, [](std::string b) { return b.substr(0, 7); }},
        {"length above a plane", 4, illegal_function_call,
         [](std::string b) {
             b[5] = char(0x01); // 38401
             return b + '\0';
         }},
        {"length 65535", 1, illegal_function_call,
         [](std::string b) {
             b[5] = b[6] = char(0xFF);
             return b + std::string(65535 - 38400, '\0');
         }},
    };
    // The plane bytes outside the text row where the stop prints its message.
    const auto plane_outside_message = [&](int p) {
        const uint8_t* plane = video().planes[p];
        std::vector<uint8_t> bytes(plane, plane + pc::kPlaneBytes);
        const auto row = bytes.begin() + (message_row - 1) * 16 * pc::kBytesPerRow;
        bytes.erase(row, row + 16 * pc::kBytesPerRow);
        return bytes;
    };
    for (const Case& c : cases) {
        paint_pattern();
        save_screen("C:\\test");
        std::vector<std::vector<uint8_t>> saved;
        for (int p = 0; p < 4; ++p) saved.push_back(plane_outside_message(p));
        const std::string name = "test.GR" + std::to_string(c.file);
        const std::string good = read_host_file('C', name);
        if (c.spoil)
            write_host_file('C', name, c.spoil(good));
        else
            std::filesystem::remove(host_path('C', name));
        draw_over();
        set_text_cursor(message_row, 1);
        std::vector<std::vector<uint8_t>> before;
        for (int p = 0; p < 4; ++p) before.push_back(plane_outside_message(p));
        EXPECT_EQ(stop_status([] { restore_screen("C:\\test"); }), c.status) << c.what;
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(plane_outside_message(p), p + 1 < c.file ? saved[p] : before[p])
                << c.what << ", plane " << p;
        write_host_file('C', name, good);
        restore_screen("C:\\test");
    }
}

} // namespace
