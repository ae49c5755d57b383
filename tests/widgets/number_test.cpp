#include "widgets/number.hpp"

#include "pc/drives.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"
#include "tests/widgets/stops.hpp"

#include <vector>

namespace {

using Number = HeadlessPc;

struct Case {
    const char* text;
    int16_t n;
};

TEST_F(Number, TextBecomesTheNumberAtItsStart) {
    const std::vector<Case> cases = {
        {"30", 30}, {"  45", 45},     {"12 34", 12},      {"7,5", 7},     {"-17", -17},
        {"0", 0},   {"32767", 32767}, {"-32768", -32768}, {"", 0},        {"abc", 0},
        {"   ", 0}, {"99999", 32767}, {"-40000", -32768}, {"1e9", 32767}, {"2.5", 2},
        {"3.5", 4}, {"7.6", 8},       {"2.5000001", 3},
    };
    for (const Case& c : cases) {
        int16_t n = -1;
        text_to_number(c.text, n);
        EXPECT_EQ(n, c.n) << '"' << c.text << '"';
        EXPECT_EQ(read_host_file('C', "temp.dat"), std::string(c.text) + "\r\n") << c.text;
    }
}

TEST_F(Number, RoundedFormReadsSinglePrecisionAndLeavesNoFile) {
    const std::vector<Case> cases = {
        {"30", 30},       {"  45", 45},      {"12 34", 12},    {"7,5", 7},       {"2.5", 2},
        {"3.5", 4},       {"-2.5", -2},      {"-3.5", -4},     {"2.5000001", 2}, {"0.49", 0},
        {"99999", 32767}, {"-1e30", -32768}, {"1e300", 32767}, {"", 0},
    };
    for (const Case& c : cases) {
        int16_t n = -1;
        text_to_number_rounded(c.text, n);
        EXPECT_EQ(n, c.n) << '"' << c.text << '"';
        EXPECT_FALSE(host_file_exists('C', "test.tmp")) << c.text;
    }
    EXPECT_FALSE(host_file_exists('C', "temp.dat"));
}

TEST_F(Number, ReplacesAnEarlierScratchFileAndFreesChannelOne) {
    write_host_file('C', "temp.dat", "123\r\n456\r\n");
    int16_t n = 0;
    text_to_number("8", n);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(read_host_file('C', "temp.dat"), "8\r\n");
    open_file("C:\\other.txt", FileMode::output, 1);
    close_file(1);
}

TEST_F(Number, AScratchFileThatCannotBeWrittenStops) {
    int16_t n = 0;
    make_host_directory('C', "temp.dat");
    EXPECT_EQ(stop_status([&] { text_to_number("30", n); }), path_access_error);
    make_host_directory('C', "test.tmp");
    EXPECT_EQ(stop_status([&] { text_to_number_rounded("30", n); }), path_access_error);
}

TEST_F(Number, NoDriveCStops) {
    pc::set_drives("");
    int16_t n = 0;
    EXPECT_EQ(stop_status([&] { text_to_number("30", n); }), path_not_found);
    EXPECT_EQ(stop_status([&] { text_to_number_rounded("30", n); }), path_not_found);
}

} // namespace
