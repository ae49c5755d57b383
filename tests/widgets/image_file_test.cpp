#include "widgets/image_file.hpp"

#include "services/services.hpp"
#include "tests/support/headless.hpp"
#include "tests/widgets/stops.hpp"

#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

class ImageFile : public HeadlessPc {
  protected:
    // The pixels of the screen that are not black.
    Pixels lit() {
        Pixels p;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x)
                if (pixel(x, y) != 0) p.insert({x, y});
        return p;
    }
    static Pixels row(int x1, int x2, int y) {
        Pixels p;
        for (int x = x1; x <= x2; ++x) p.insert({x, y});
        return p;
    }
    static Pixels column(int x, int y1, int y2) {
        Pixels p;
        for (int y = y1; y <= y2; ++y) p.insert({x, y});
        return p;
    }
    static Pixels join(Pixels a, const Pixels& b) {
        a.insert(b.begin(), b.end());
        return a;
    }
    void draw(std::string_view contents, int x = 100, int y = 100) {
        write_host_file('C', "pic.txt", contents);
        draw_image_file("C:\\pic.txt", int16_t(x), int16_t(y));
    }
};

TEST_F(ImageFile, LinesDrawFromWhereThePreviousLineLeftThePen) {
    struct Case {
        const char* file;
        Pixels want;
    };
    const std::vector<Case> cases = {
        {"\r\n", {{100, 100}}},
        {"R10\r\nD10\r\n", join(row(100, 110, 100), column(110, 100, 110))},
        {"R10\r\nD10", join(row(100, 110, 100), column(110, 100, 110))},
        {"\r\n\r\nR10\r\n\r\n", row(100, 110, 100)},
        {"BM+5,0R3\r\n", join({{100, 100}}, row(105, 108, 100))},
        {"NR5D5\r\n", join(row(100, 105, 100), column(100, 100, 105))},
        {"r10\r\n", row(100, 110, 100)},
        {"R 1 0\r\n", row(100, 110, 100)},
        {"\tr\t10;  d 5 ;\r\n", join(row(100, 110, 100), column(110, 100, 105))},
        {"S8\r\nR5\r\n", row(100, 110, 100)},
        {"A1\r\nR5\r\n", column(100, 95, 100)},
        {"BM200,50\r\nR3\r\n", join({{100, 100}}, row(200, 203, 50))},
        // Saved by a DOS editor: the Ctrl+Z and whatever follows it are no line.
        {"R10\r\nD10\r\n\x1A", join(row(100, 110, 100), column(110, 100, 110))},
        {"R10\r\n\x1A\r\nD10\r\n", row(100, 110, 100)},
    };
    for (const Case& c : cases) {
        fill_box(0, 0, 639, 479, 0);
        draw("S4A0\r\n"); // scale and rotation carry over from earlier files
        fill_box(0, 0, 639, 479, 0);
        draw(c.file);
        EXPECT_EQ(lit(), c.want) << c.file;
    }
}

TEST_F(ImageFile, ColourCarriesBetweenLinesButEachFileStartsWhite) {
    draw("C4R10\r\nD10\r\n");
    for (const auto& [x, y] : join(row(100, 110, 100), column(110, 100, 110)))
        EXPECT_EQ(pixel(x, y), 4) << x << ", " << y;
    draw("R10\r\n", 200, 200);
    EXPECT_EQ(pixel(200, 200), 15);
    EXPECT_EQ(pixel(210, 200), 15);
}

TEST_F(ImageFile, ScaleAndRotationCarryIntoTheNextFile) {
    draw("S8\r\n");
    fill_box(0, 0, 639, 479, 0);
    draw("R10\r\n");
    EXPECT_EQ(lit(), row(100, 120, 100));

    fill_box(0, 0, 639, 479, 0);
    draw("S4R10\r\n");
    EXPECT_EQ(lit(), row(100, 110, 100));

    draw("A2\r\n");
    fill_box(0, 0, 639, 479, 0);
    draw("R10\r\n");
    EXPECT_EQ(lit(), row(90, 100, 100));
}

TEST_F(ImageFile, FillsAndLinesOffTheScreenAreNoError) {
    draw("C2R700\r\nBM10,10C4U5R5D5L5BM+2,-2P14,4\r\n", 0, 0);
    EXPECT_EQ(pixel(639, 0), 2);
    EXPECT_EQ(pixel(12, 8), 14);
    EXPECT_EQ(pixel(10, 10), 4);
    EXPECT_EQ(pixel(16, 8), 0);
}

TEST_F(ImageFile, LeavesChannelOneClosed) {
    draw("R1\r\n");
    open_file("C:\\other.txt", FileMode::output, 1);
    close_file(1);
    draw("R1\r\n");
}

TEST_F(ImageFile, FailuresStopWithTheirMessage) {
    struct Case {
        const char* path;
        const char* contents; // written to C:\pic.txt
        int status;
        int line_number; // where the stop left it
    };
    const std::vector<Case> cases = {
        {"C:\\missing.txt", "", file_not_found, 0},
        {"C:\\pic", "R1\r\n", file_not_found, 0}, // no extension is added
        {"C:\\nodir\\pic.txt", "", path_not_found, 0},
        {"C:\\pic.txt", "", input_past_end, 1},
        {"C:\\pic.txt", "R5Q5\r\n", illegal_function_call, 1},
        {"C:\\pic.txt", "R5\r\nM10\r\n", illegal_function_call, 2},
        {"C:\\pic.txt", "R5\r\n\r\nP4", illegal_function_call, 3},
        {"C:\\pic.txt", "A4\r\n", illegal_function_call, 1},
        {"C:\\pic.txt", "TA361\r\n", illegal_function_call, 1},
        {"C:\\pic.txt", "TA-361\r\n", illegal_function_call, 1},
        {"C:\\pic.txt", "S0\r\n", illegal_function_call, 1},
        {"C:\\pic.txt", "S256\r\n", illegal_function_call, 1},
        {"C:\\pic.txt", "C16\r\n", illegal_function_call, 1},
    };
    for (const Case& c : cases) {
        write_host_file('C', "pic.txt", c.contents);
        close_all_files();
        int line_number = -1;
        EXPECT_EQ(stop_status([&] { draw_image_file(c.path, 100, 100, line_number); }), c.status)
            << c.path << " " << c.contents;
        EXPECT_EQ(line_number, c.line_number) << c.path << " " << c.contents;
    }
}

TEST_F(ImageFile, BoundaryArgumentsAreAccepted) {
    draw("A3TA360TA-360S1S255C0C15S4TA0\r\n");
    EXPECT_EQ(pixel(100, 100), 15);
}

} // namespace
