/*
 * Sets the boot time and the tick count by hand and checks that the seconds since midnight are
 * cut, not rounded, to hundredths.
 */
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <cmath>

namespace {

class Clock : public HeadlessPc {};

TEST_F(Clock, SecondsSinceMidnightInHundredths) {
    block().clock.boot_seconds_of_day = 3600.0;
    EXPECT_DOUBLE_EQ(clock_seconds(), 3600.0);
    block().clock.manual_ticks = 91; // 4.998 s
    EXPECT_DOUBLE_EQ(clock_seconds(), 3604.99);
    block().clock.boot_seconds_of_day = 86399.999;
    block().clock.manual_ticks = 0;
    EXPECT_DOUBLE_EQ(clock_seconds(), 86399.99); // never 86400
    // 19 ticks are about 1.044 s: 86399.999 + 1.044 - 86400 gives 1.043, cut to 1.04.
    block().clock.manual_ticks = 19;             // past midnight
    EXPECT_NEAR(clock_seconds(), 1.04, 1e-9);
    const double t = clock_seconds();
    EXPECT_DOUBLE_EQ(std::round(t * 100) / 100, t);
}

} // namespace
