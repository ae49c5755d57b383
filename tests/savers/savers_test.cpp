// The two screen savers as processes on a PC of their own: how they end, what
// they leave, and their first picture against the random arithmetic for a
// known clock reading, drawn again here with the same services.
#include "font/font.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"
#include "tests/support/program_pc.hpp"

#include <cmath>
#include <string>

namespace {

constexpr uint8_t scan_a = 0x1E;

// The random sequence: seed <- (seed * 214013 + 2531011) mod 2^24.
struct Sequence {
    uint32_t seed;
    explicit Sequence(double seconds) : seed(uint32_t(std::lround(seconds * 100)) & 0xFFFFFF) {}
    double next() {
        seed = (seed * 214013u + 2531011u) & 0xFFFFFFu;
        return seed / 16777216.0;
    }
};

class Savers : public HeadlessPc {
  protected:
    bool start(std::string_view saver, int x = 300, int y = 300, unsigned buttons = 0) {
        pc.block().clock.boot_seconds_of_day = boot_seconds;
        pc::set_position(pc.block().mouse, x, y);
        pc.block().mouse.buttons = uint16_t(buttons);
        return pc.start(ProgramPc::built_program(saver));
    }
    std::vector<uint8_t> own_screen() {
        std::vector<uint8_t> colours;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x) colours.push_back(uint8_t(pixel(x, y)));
        return colours;
    }
    // The first n banners as the four draws of each place them, drawn here.
    void draw_banners(int n) {
        Sequence random(boot_seconds);
        open_screen();
        capture_font();
        clear_screen();
        for (int i = 0; i < n; ++i) {
            text_pen.style = int16_t(std::floor(random.next() * 4) + 1);
            text_pen.x = int16_t(std::floor(random.next() * 640) + 1);
            text_pen.y = int16_t(std::floor(random.next() * 480) + 1);
            text_pen.colour = int16_t(std::floor(random.next() * 12) + 1);
            drawn.push_back(text_pen);
            draw_text("Schueler - Messe 2001 / Wolkenreisen");
        }
    }

    std::vector<TextPen> drawn; // the pen before each banner

    double boot_seconds = 36000.25; // 10:00:00.25 when the clock has not moved
    ProgramPc pc;
};

TEST_F(Savers, FirstBannerLiesWhereTheFourDrawsPutIt) {
    ASSERT_TRUE(start("bannershow"));
    ASSERT_TRUE(pc.is_running());
    draw_banners(1);
    ASSERT_EQ(drawn.front().x, 401); // cut short at the right edge
    ASSERT_EQ(drawn.front().style, 3);
    EXPECT_TRUE(pc.screen() == own_screen()) << "the first banner is not where the draws say";
    EXPECT_FALSE(pc.is_pointer_shown());
}

TEST_F(Savers, BannerShowEndsOnAOnePixelMoveAfterOneMoreBanner) {
    ASSERT_TRUE(start("bannershow"));
    pc.move(301, 300);
    EXPECT_TRUE(pc.is_running()) << "it waits for the next banner to look";
    pc.tick(2);
    ASSERT_EQ(pc.wait_exit(), 0) << pc.error_output();
    draw_banners(2);
    EXPECT_TRUE(pc.screen() == own_screen()) << "not exactly one more banner";
    EXPECT_TRUE(pc.is_pointer_shown());
}

TEST_F(Savers, BannerShowEndsAfterTheFirstBannerWhenAButtonIsHeld) {
    for (unsigned buttons : {1u, 2u, 3u}) {
        ProgramPc fresh;
        // The known clock reading: at another the banner may fall past the
        // screen's edge and light nothing.
        fresh.block().clock.boot_seconds_of_day = boot_seconds;
        fresh.block().mouse.buttons = uint16_t(buttons);
        ASSERT_TRUE(fresh.start(ProgramPc::built_program("bannershow")));
        // No tick: a second banner would wait for the clock.
        EXPECT_EQ(fresh.wait_exit(), 0) << buttons;
        int lit = 0;
        for (uint8_t c : fresh.screen()) lit += c != 0;
        EXPECT_GT(lit, 0) << buttons;
        EXPECT_TRUE(fresh.is_pointer_shown()) << buttons;
    }
}

TEST_F(Savers, KeysNeverEndBannerShow) {
    ASSERT_TRUE(start("bannershow"));
    pc.key('a', scan_a);
    pc.key(27, 1);
    pc.key(0, 0x48);
    pc.tick(20);
    EXPECT_TRUE(pc.is_running());
    EXPECT_TRUE(pc::pop_key(pc.block().keyboard).has_value()) << "bannershow took a key";
    pc.press(1);
    pc.tick(2);
    EXPECT_EQ(pc.wait_exit(), 0);
}

// A fan takes a second of the PC's clock; twenty ticks are a little more.
constexpr uint64_t fan_ticks = 20;

TEST_F(Savers, SparkShowsFirstFanEndsOnTheDiagonal) {
    boot_seconds = 30000.5;
    ASSERT_TRUE(start("sparkshow"));
    pc.move(301, 300); // one pixel, a new cell (38.5 gave 38, 38.625 gives 39)
    EXPECT_TRUE(pc.is_running());
    pc.tick(fan_ticks);
    ASSERT_EQ(pc.wait_exit(), 0) << pc.error_output();

    Sequence random(boot_seconds);
    const float cx = std::floor(float(random.next()) * 640) + 1;
    const float cy = std::floor(float(random.next()) * 480) + 1;
    ASSERT_EQ(cx, 189);
    ASSERT_EQ(cy, 386);
    open_screen();
    for (int c = 0, k = 1; c <= 15; ++c)
        for (int j = 0; j <= 15; ++j, ++k) {
            const int16_t t = int16_t(cy - 15 * c - j - 1);
            draw_line(int16_t(cx), int16_t(cy), t, t, int16_t(c));
        }
    EXPECT_TRUE(pc.screen() == own_screen()) << "the fan differs from its arithmetic";
    // The last line of colour 15 ends at (cy - 241, cy - 241); the first at cy - 1.
    EXPECT_EQ(pc.pixel(145, 145), 15);
    EXPECT_EQ(pc.pixel(385, 385), 0); // colour 0 lines are black
    EXPECT_EQ(pc.pixel(370, 370), 1);
    EXPECT_FALSE(pc.is_pointer_shown());
}

TEST_F(Savers, SparkShowEndsOnAKeyAndTakesIt) {
    ASSERT_TRUE(start("sparkshow"));
    pc.key('a', scan_a);
    pc.tick(fan_ticks / 2);
    EXPECT_TRUE(pc.is_running()) << "it ended inside the fan";
    pc.tick(fan_ticks);
    ASSERT_EQ(pc.wait_exit(), 0);
    EXPECT_FALSE(pc::pop_key(pc.block().keyboard).has_value()) << "the key was left";
    EXPECT_FALSE(pc.is_pointer_shown());
}

TEST_F(Savers, SparkShowEndsWhenAButtonChanges) {
    struct Case {
        unsigned at_start, later;
    };
    for (const Case k : {Case{0, 1}, Case{0, 2}, Case{1, 0}, Case{1, 3}}) {
        ProgramPc fresh;
        fresh.block().mouse.buttons = uint16_t(k.at_start);
        ASSERT_TRUE(fresh.start(ProgramPc::built_program("sparkshow")));
        fresh.press(k.later);
        fresh.tick(fan_ticks);
        EXPECT_EQ(fresh.wait_exit(), 0) << k.at_start << " then " << k.later;
    }
}

TEST_F(Savers, SparkShowGoesOnWhileThePointerStaysInItsCell) {
    // Column x / 8 + 1 and row y / 8 + 1 to the nearest, a half to the even
    // one: 292..300 all give 38.
    ASSERT_TRUE(start("sparkshow", 296, 296));
    pc.move(292, 300);
    const uint64_t polls = pc.polls();
    pc.tick(fan_ticks);
    ASSERT_TRUE(pc.wait_polls(polls, 2)) << "no fan ended";
    EXPECT_TRUE(pc.is_running());
    pc.move(301, 296); // 38.625: column 39
    pc.tick(fan_ticks);
    EXPECT_EQ(pc.wait_exit(), 0);
}

} // namespace
