/*
 * Checks the drawing command language of draw_commands by comparing the lit pixels of the screen
 * with expected point sets. Strokes are compared with lines from reference_line, fills with
 * hand-built regions or a simple search written in the test. Pen position, colour, scale and
 * rotation outlive a call, so tests that need a known start call reset_drawing_state or set_pen
 * first. Strings registered with macro_string_reference get a three-byte handle that the X command
 * runs. Bad input shows up as the stop status 5, while -1 means that the commands ran to their
 * end.
 */
#include "services/drawing_state.hpp"
#include "services/services.hpp"
#include "tests/services/draw_test_support.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Segment {
    int x1, y1, x2, y2;
};

// Joins the strokes into one set of points, so a corner shared by two strokes counts once.
Points segments(std::initializer_list<Segment> list) {
    Points out;
    for (const Segment& s : list) out.merge(reference_line(s.x1, s.y1, s.x2, s.y2));
    return out;
}

class Macro : public HeadlessPc {
  protected:
    Macro() { open_screen(); }
    Points lit(int colour) { return lit_pixels(video(), colour); }
};

struct Case {
    const char* commands;
    Points white; // from a pen set at (100, 100), which is lit itself
};

TEST_F(Macro, StrokesFromThePen) {
    // Relative distances are multiplied by scale / 4 and cut toward zero: S6M+3,-3 gives 4.5 and
    // moves by 4. Scaling comes before turning and the turned end is rounded: TA30S8R5 makes 5
    // into 10 and then 8.66 across and 5 up, ending at 109, 95. A sign on the first number of M
    // makes both numbers relative, so M-10,5 ends at 90, 105. Absolute targets are neither scaled
    // nor turned.
    const Case cases[] = {
        {"R10", segments({{100, 100, 110, 100}})},
        {"r10", segments({{100, 100, 110, 100}})},
        {"R 1 0", segments({{100, 100, 110, 100}})},
        {"R+1\t0;", segments({{100, 100, 110, 100}})},
        {"R", segments({{100, 100, 101, 100}})},
        {"U5", segments({{100, 100, 100, 95}})},
        {"D5L3", segments({{100, 100, 100, 105}, {100, 105, 97, 105}})},
        {"E3F3G3H3", segments({{100, 100, 103, 97},
                               {103, 97, 106, 100},
                               {106, 100, 103, 103},
                               {103, 103, 100, 100}})},
        {"U-4", segments({{100, 100, 100, 104}})},
        {"BM+5,0R3", segments({{100, 100, 100, 100}, {105, 100, 108, 100}})},
        {"NR5D5", segments({{100, 100, 105, 100}, {100, 100, 100, 105}})},
        {"BNR5D5", segments({{100, 100, 100, 105}})}, // B and N on one move: nothing, pen stays
        {"M120,130", segments({{100, 100, 120, 130}})},
        {"m 1 2 0 , 1 3 0", segments({{100, 100, 120, 130}})},
        {"M+10,-5R1", segments({{100, 100, 110, 95}, {110, 95, 111, 95}})},
        {"M-10,5", segments({{100, 100, 90, 105}})},
        {"S8R10", segments({{100, 100, 120, 100}})},
        {"S2R3", segments({{100, 100, 101, 100}})}, // 2·3/4 = 1.5 → 1
        {"S1R3", segments({{100, 100, 100, 100}})}, // 0.75 → 0
        {"S1L3", segments({{100, 100, 100, 100}})}, // −0.75 → 0, toward zero
        {"S6M+3,-3", segments({{100, 100, 104, 96}})},
        {"S8M120,130", segments({{100, 100, 120, 130}})}, // absolute: as written
        {"A1R10", segments({{100, 100, 100, 90}})},
        {"A2R10", segments({{100, 100, 90, 100}})},
        {"A3R10", segments({{100, 100, 100, 110}})},
        {"A1M+10,0", segments({{100, 100, 100, 90}})},
        {"A1M120,100", segments({{100, 100, 120, 100}})},
        {"TA90R10", segments({{100, 100, 100, 90}})},
        {"TA-90R10", segments({{100, 100, 100, 110}})},
        {"TA360R10", segments({{100, 100, 110, 100}})},
        {"T A 180 U10", segments({{100, 100, 100, 110}})},
        {"TA45R10", segments({{100, 100, 107, 93}})},
        {"TA30R10", segments({{100, 100, 109, 95}})},
        {"TA30S8R5", segments({{100, 100, 109, 95}})},
        {"TA-30D10", segments({{100, 100, 95, 109}})},
        {"R10;D10;", segments({{100, 100, 110, 100}, {110, 100, 110, 110}})},
    };
    for (const Case& c : cases) {
        // Scale, rotation and colour would otherwise carry over from the case before.
        services::reset_drawing_state();
        clear_screen();
        // Must follow clear_screen, because set_pen lights its pixel and some cases count on it:
        // BM+5,0R3 expects 100, 100 lit although no stroke touches it.
        set_pen(100, 100);
        draw_commands(c.commands);
        EXPECT_EQ(lit(15), c.white) << c.commands;
    }
}

TEST_F(Macro, PenColourScaleAndRotationCarryOver) {
    set_pen(10, 10);
    draw_commands("R10");
    draw_commands("R10");
    EXPECT_EQ(lit(15), segments({{10, 10, 30, 10}}));

    clear_screen();
    set_pen(10, 10);
    draw_commands("C4R10");
    draw_commands("D10");
    EXPECT_EQ(lit(4), segments({{10, 10, 20, 10}, {20, 10, 20, 20}}));
    set_pen(50, 50); // white again, scale and rotation stay
    // These settings act in the next call: R5 becomes 5 * 8 / 4 = 10 pixels, and the quarter turn
    // points it upward, from 50 to 40.
    draw_commands("S8A1");
    draw_commands("R5");
    EXPECT_EQ(lit(15), segments({{50, 50, 50, 40}}));

    draw_line(0, 0, 0, 0, 9); // a line's colour becomes current
    // A0S4 undoes the turn and the scale set above. With them still in force R2 would go 4 pixels
    // up and leave 202, 200 unlit.
    draw_commands("A0S4BM200,200R2");
    EXPECT_EQ(read_pixel(202, 200), 9);
}

TEST_F(Macro, PenFarOffTheScreenKeepsItsPlace) {
    set_pen(100, 100);
    // At this scale one R32767 moves 32767 * 255 / 4 = 2088896 pixels. The strokes are cut at the
    // screen edge but the pen is not: two moves right and two left bring it back to exactly 100,
    // where D10 starts. A pen held at the edge or kept in 16 bits would end elsewhere.
    draw_commands("S255R32767R32767L32767L32767S4D10");
    EXPECT_EQ(lit(15), segments({{100, 100, 639, 100}, {100, 100, 100, 110}}));
    draw_commands("BM-32768,-32768BM+32767,32767BM100,200R3");
    EXPECT_EQ(read_pixel(103, 200), 15);
    // A bare R at scale 255 moves 63 pixels, so 1200 of them add 75600, more than 16 bits hold,
    // and are still accepted.
    EXPECT_EQ(stop_status([] { draw_commands("S255" + std::string(1200, 'R')); }), -1);
    std::string far = "S255";
    // Two hundred such moves would add up to 417779200 pixels. The program must stop on the way
    // there, well before a 32-bit int could overflow.
    for (int i = 0; i < 200; ++i) far += "BR32767";
    EXPECT_EQ(stop_status([&] { draw_commands(far); }), 5);
}

TEST_F(Macro, FillsTheRegionUpToTheBorder) {
    set_pen(100, 100);
    // The square runs from 100 to 120, so its outline has 4 * 20 = 80 pixels and encloses 19 * 19.
    // The pen ends on the corner and has to move inside before the fill, since a fill that starts
    // on the border colour does nothing.
    draw_commands("C4R20D20L20U20BM+5,5P2,4");
    Points inside;
    for (int y = 101; y < 120; ++y)
        for (int x = 101; x < 120; ++x) inside.insert({x, y});
    EXPECT_EQ(lit(2), inside);
    EXPECT_EQ(lit(4).size(), 80u);
    EXPECT_EQ(read_pixel(130, 130), 0);

    draw_commands("BM100,100P3,4"); // the pen on the border colour: nothing
    EXPECT_EQ(lit(3).size(), 0u);
    draw_commands("BM105,105P2,4"); // already the fill colour: stops, changes nothing
    EXPECT_EQ(lit(2), inside);
}

TEST_F(Macro, FillIsFourConnected) {
    // The diagonal reaches the bottom edge, so it parts the screen into two halves. 1, 0 and 0, 1
    // touch at their corners only; a fill that stepped diagonally would slip through between the
    // line's pixels and colour both.
    draw_line(0, 0, 479, 479, 7);
    set_pen(400, 10);
    draw_commands("P2,7");
    EXPECT_EQ(read_pixel(401, 400), 2);
    EXPECT_EQ(read_pixel(10, 400), 0);
    EXPECT_EQ(read_pixel(1, 0), 2);
    EXPECT_EQ(read_pixel(0, 1), 0);
}

TEST_F(Macro, FillOfTheWholeScreen) {
    // The box is in neither the fill nor the border colour and must be painted over: a fill stops
    // at the border colour, not at other colours it meets.
    fill_box(200, 200, 300, 300, 9);
    set_pen(0, 0);
    draw_commands("P6,4");
    EXPECT_EQ(lit(6).size(), 640u * 480u);
    draw_commands("BM639,479P6,4"); // everything is the fill colour already
    EXPECT_EQ(lit(6).size(), 640u * 480u);
    draw_commands("BM-1,5P1,2"); // the pen off the screen: nothing
    EXPECT_EQ(lit(6).size(), 640u * 480u);
}

TEST_F(Macro, FillAgreesWithAPlainSearch) {
    // A fixed seed repeats the same pictures on the next run. End points up to 50 pixels outside
    // the screen bring in clipped lines as well.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(-50, 690), y(-50, 530), c(0, 15);
    for (int round = 0; round < 8; ++round) {
        clear_screen();
        for (int k = 0; k < 60; ++k)
            draw_line(int16_t(x(random)), int16_t(y(random)), int16_t(x(random)),
                      int16_t(y(random)), int16_t(k % 3 == 0 ? c(random) : 4));
        // The expected picture starts as a copy of the screen and is filled here. The search below
        // tests for the border on the screen itself, which stays unchanged until draw_commands
        // runs.
        std::vector<int> colours(640 * 480);
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px) colours[size_t(py * 640 + px)] = pixel(px, py);
        const int sx = std::clamp(x(random), 0, 639), sy = std::clamp(y(random), 0, 479);
        const int fill = c(random);
        // A start on the border colour leaves the expected picture as it is.
        if (colours[size_t(sy * 640 + sx)] != 4) {
            std::vector<bool> seen(640 * 480);
            std::vector<std::pair<int, int>> todo{{sx, sy}};
            // Pixels are marked when they are put on the list, not when they are taken off, so
            // none is listed twice.
            seen[size_t(sy * 640 + sx)] = true;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                colours[size_t(py * 640 + px)] = fill;
                for (const auto& [nx, ny] :
                     {std::pair{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}}) {
                    // For a neighbour off the screen this index is meaningless, but it is not
                    // used: the range tests come first in the condition and end it early.
                    const size_t i = size_t(ny * 640 + nx);
                    if (nx < 0 || ny < 0 || nx >= 640 || ny >= 480 || seen[i] || pixel(nx, ny) == 4)
                        continue;
                    seen[i] = true;
                    todo.push_back({nx, ny});
                }
            }
        }
        // The pen is placed directly in the state because set_pen would light the start pixel and
        // so alter the picture being filled.
        services::drawing_state().pen_x = sx;
        services::drawing_state().pen_y = sy;
        std::string commands = "P";
        commands += std::to_string(fill) + ",4";
        draw_commands(commands);
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px)
                ASSERT_EQ(pixel(px, py), colours[size_t(py * 640 + px)])
                    << round << ": " << px << "," << py;
    }
}

TEST_F(Macro, XRunsARegisteredString) {
    const std::string r10 = macro_string_reference("R10");
    EXPECT_EQ(r10.size(), 3u);
    EXPECT_EQ(r10[0], 3);
    // Registering the same text again gives the same handle.
    EXPECT_EQ(macro_string_reference("R10"), r10);
    const std::string d5 = macro_string_reference("D5X" + r10);
    set_pen(10, 10);
    // The trace is D5 to 10, 15, then the nested R10 to 20, 15, U5 to 20, 10, and R10 to 30, 10.
    // The pen moved by an inner string stays moved when the outer one goes on.
    draw_commands("X" + d5 + ";U5 X" + r10);
    EXPECT_EQ(lit(15),
              segments({{10, 10, 10, 15}, {10, 15, 20, 15}, {20, 15, 20, 10}, {20, 10, 30, 10}}));
    // A handle whose bytes are blanks or digits still reads as a handle.
    for (int i = 3; i < 0x2020; ++i) macro_string_reference("BM+0,0;" + std::to_string(i));
    // Handles count up from 1 with the low byte first. Two are taken before the loop and the loop
    // takes 3 to 201Fh, so this one is 2020h, two blanks that the parser must not skip. The loop
    // adds a number to its texts because equal ones would share a handle.
    const std::string odd = macro_string_reference("L2");
    EXPECT_EQ(odd, std::string("\x03\x20\x20"));
    draw_commands("X" + odd);
    EXPECT_EQ(read_pixel(28, 10), 15);
}

TEST_F(Macro, XRefusesUnknownAndEndlessStrings) {
    EXPECT_EQ(stop_status([] { draw_commands("X"); }), 5);
    // In turn these are a handle number not registered, a wrong first byte, and a handle cut
    // short. Lengths are given because a C string would end at the zero byte.
    EXPECT_EQ(stop_status([] { draw_commands(std::string("X\x03\x07\x00", 4)); }), 5);
    EXPECT_EQ(stop_status([] { draw_commands(std::string("X\x02\x01\x00", 4)); }), 5);
    EXPECT_EQ(stop_status([] { draw_commands(std::string("X\x03\x01", 3)); }), 5);
    // Registered first, so its own handle is 1: it runs itself until the bound.
    const std::string self = std::string("R1X\x03\x01\x00", 6);
    ASSERT_EQ(macro_string_reference(self), std::string("\x03\x01\x00", 3));
    set_pen(0, 400); // below the stops' messages in the text grid
    EXPECT_EQ(stop_status([&] { draw_commands(self); }), 5);
    // Each run draws one pixel with R1 before it calls itself, so the length of the row shows how
    // deep the nesting went. Counting row 400 alone leaves out the white text of the stop
    // messages.
    size_t drawn = 0;
    for (const auto& point : lit(15)) drawn += point.second == 400;
    EXPECT_GT(drawn, 10u); // what it drew before stays
    EXPECT_LT(drawn, 40u);
}

TEST_F(Macro, MalformedStringsStopNamingTheCommand) {
    struct Bad {
        const char* commands;
        const char* refused; // as the stop's detail names it
    };
    // The quoted part runs from the command letter to the end of what was read for it, without
    // trailing blanks: "R1 c 1 6 " names "c 1 6". In R1.5 the R1 is complete, so the refusal falls
    // on ".5".
    const Bad bad[] = {
        {"Q", "Q"},
        {"R10Q", "Q"},
        {"M10", "M10"},
        {"M+10", "M+10"},
        {"M10;20", "M10"},
        {"M 1,", "M 1,"},
        {"P1", "P1"},
        {"P1;2", "P1"},
        {"P16,1", "P16,1"},
        {"P1,16", "P1,16"},
        {"C16", "C16"},
        {"R5C16R5", "C16"},
        {"C-1", "C-1"},
        {"S0", "S0"},
        {"S256", "S256"},
        {"A4", "A4"},
        {"A-1", "A-1"},
        {"TA361", "TA361"},
        {"TA-361", "TA-361"},
        {"T5", "T5"},
        {"T", "T"},
        {"R-", "R-"},
        {"R+", "R+"},
        {"=", "="},
        {"R1.5", ".5"},
        {"R32768", "R32768"},
        {"R-32769", "R-32769"},
        {"R99999999999999999999999", "R99999999999999999999999"},
        {"M1,99999999999", "M1,99999999999"},
        {"\x84", "\x84"},
        {"XR", "X"},
        {"P,1", "P"},
        {"R1 c 1 6 ", "c 1 6"},
    };
    for (const Bad& b : bad) {
        set_pen(300, 300);
        EXPECT_EQ(stop_status([&] { draw_commands(b.commands); }), 5) << b.commands;
        // Holds the reason of the latest stop, so it is read before another string is run.
        const std::string& detail = services::last_stop_reason().detail;
        EXPECT_TRUE(detail.ends_with(std::string(" in \"") + b.refused + "\""))
            << b.commands << ": " << detail;
    }
    clear_screen();
    set_pen(310, 310); // below the stop's message in the text grid
    // Commands are carried out as they are read: R5 and D5 are drawn before Z is reached, and stay
    // on the screen.
    EXPECT_EQ(stop_status([] { draw_commands("R5D5Z"); }), 5);
    Points drawn;
    for (const auto& point : lit(15))
        if (point.second >= 16) drawn.insert(point);
    EXPECT_EQ(drawn, segments({{310, 310, 315, 310}, {315, 310, 315, 315}}));
    // The lowest 16-bit value is accepted, while R32768 and R-32769 in the table above lie just
    // outside the range.
    EXPECT_EQ(stop_status([] { draw_commands("R-32768"); }), -1);
}

// Throws 3000 random strings of up to 40 characters at the parser. About one character in ten is
// an arbitrary byte, and the rest come from an alphabet of command letters, digits, signs and
// handle bytes, so that many strings get past the first command.
TEST_F(Macro, RandomStringsEndOrStopButNeverFault) {
    const std::string alphabet = "UDLRMEFGHBNCSAPTXudlr0123456789+-,; \t\x03\x01";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 40);
    std::uniform_int_distribution<int> any_byte(0, 255), kind(0, 9);
    macro_string_reference("R3D3");
    for (int k = 0; k < 3000; ++k) {
        std::string s;
        const size_t n = length(random);
        for (size_t i = 0; i < n; ++i)
            s += kind(random) == 0 ? char(any_byte(random)) : alphabet[pick(random)];
        services::reset_drawing_state();
        // Registered again for each string, so that an X with handle 1 has something to run after
        // the reset.
        macro_string_reference("R3D3");
        set_pen(320, 240);
        const int status = stop_status([&] { draw_commands(s); });
        // Running to the end and stopping with status 5 are the two permitted results; the string
        // is printed on failure so that it can be tried alone.
        ASSERT_TRUE(status == -1 || status == 5) << s;
    }
}

} // namespace
