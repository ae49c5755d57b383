#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <vector>

namespace {

class Random : public HeadlessPc {};

// Seeds worked out by hand from (seed * 214013 + 2531011) mod 2^24.
double fraction(uint32_t seed) {
    return seed / 16777216.0;
}

TEST_F(Random, TheSequenceFromTheStartSeed) {
    // The start seed is 327680.
    for (const uint32_t seed : {1547971u, 5541498u, 7297877u, 1712324u, 14175351u, 5395806u})
        EXPECT_DOUBLE_EQ(random_fraction(), fraction(seed));
}

// A wrong multiplier, increment or modulus gives a shorter cycle, repeats or
// numbers between the 2^24 steps.
TEST_F(Random, EveryOneOfThe2To24NumbersComesOnceInACycle) {
    constexpr uint32_t kCycle = 1u << 24;
    std::vector<bool> is_seen(kCycle);
    const double first = random_fraction();
    double r = first;
    for (uint32_t i = 0; i < kCycle; ++i, r = random_fraction()) {
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        const double scaled = r * kCycle;
        const auto k = uint32_t(scaled);
        ASSERT_EQ(double(k), scaled) << r << " is no step of 2^-24";
        ASSERT_FALSE(is_seen[k]) << r << " came twice, after " << i << " numbers";
        is_seen[k] = true;
    }
    EXPECT_DOUBLE_EQ(r, first);
}

TEST_F(Random, Arguments) {
    const double first = random_fraction(1);
    EXPECT_DOUBLE_EQ(first, fraction(1547971));
    EXPECT_DOUBLE_EQ(random_fraction(0), first); // 0 repeats
    EXPECT_DOUBLE_EQ(random_fraction(0), first);
    EXPECT_DOUBLE_EQ(random_fraction(5), fraction(5541498));
    const double a = random_fraction(-3);
    random_fraction();
    EXPECT_DOUBLE_EQ(random_fraction(-3), a); // a negative argument seeds
    EXPECT_DOUBLE_EQ(a, fraction(5435975));   // from -300 hundredths, 16776916 mod 2^24
}

TEST_F(Random, SeedRandomRestartsTheSequence) {
    seed_random(12.34);
    const double a = random_fraction(), b = random_fraction();
    EXPECT_DOUBLE_EQ(a, fraction(14964813)); // from 1234 hundredths
    EXPECT_DOUBLE_EQ(b, fraction(13961692));
    seed_random(12.34);
    EXPECT_DOUBLE_EQ(random_fraction(), a);
    EXPECT_DOUBLE_EQ(random_fraction(), b);
    seed_random(12.35);
    EXPECT_NE(random_fraction(), a);
    seed_random(-1);
    EXPECT_DOUBLE_EQ(random_fraction(0), (16777216 - 100) / 16777216.0);
    EXPECT_EQ(stop_status([] { seed_random(std::numeric_limits<double>::infinity()); }), 5);
    for (double seed : {0.0, 1e300, -1e300, 86399.99}) {
        seed_random(seed);
        for (int i = 0; i < 100; ++i) {
            const double r = random_fraction();
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, 1.0);
        }
    }
}

TEST_F(Random, EveryHundredthOfTheClockIsASeedOfItsOwn) {
    // The clock's readings are whole hundredths, and 0.29 * 100 is 28.999... in binary.
    for (int k = 0; k < 100000; ++k) {
        seed_random(k / 100.0);
        ASSERT_DOUBLE_EQ(random_fraction(0), k / 16777216.0) << k / 100.0;
    }
}

TEST_F(Random, ResetRestoresTheStartSeed) {
    seed_random(99);
    services::reset_program_state();
    EXPECT_DOUBLE_EQ(random_fraction(), fraction(1547971));
}

} // namespace
