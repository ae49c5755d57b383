#include "services/services.hpp"
#include "tests/support/headless.hpp"

namespace {

class Random : public HeadlessPc {};

uint32_t next(uint32_t seed) {
    return (seed * 214013u + 2531011u) & 0xFFFFFF;
}

TEST_F(Random, TheSequenceFromTheStartSeed) {
    // From 327680: (327680 * 214013 + 2531011) mod 2^24 = 1547971, then 5541498.
    EXPECT_DOUBLE_EQ(random_fraction(), 1547971 / 16777216.0);
    EXPECT_DOUBLE_EQ(random_fraction(), 5541498 / 16777216.0);
    uint32_t seed = 5541498;
    for (int i = 0; i < 1000; ++i) {
        seed = next(seed);
        ASSERT_DOUBLE_EQ(random_fraction(), seed / 16777216.0);
    }
}

TEST_F(Random, Arguments) {
    const double first = random_fraction(1);
    EXPECT_DOUBLE_EQ(random_fraction(0), first); // 0 repeats
    EXPECT_DOUBLE_EQ(random_fraction(0), first);
    EXPECT_DOUBLE_EQ(random_fraction(5), next(1547971) / 16777216.0);
    const double a = random_fraction(-3);
    random_fraction();
    EXPECT_DOUBLE_EQ(random_fraction(-3), a); // a negative argument seeds
    EXPECT_DOUBLE_EQ(a, next(uint32_t(-300) & 0xFFFFFF) / 16777216.0);
}

TEST_F(Random, SeedRandomRestartsTheSequence) {
    seed_random(12.34);
    const double a = random_fraction(), b = random_fraction();
    EXPECT_DOUBLE_EQ(a, next(1234) / 16777216.0);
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
    EXPECT_DOUBLE_EQ(random_fraction(), 1547971 / 16777216.0);
}

} // namespace
