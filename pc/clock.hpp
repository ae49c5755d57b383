// The PC clock: an 18.2 Hz tick count since boot, either following the host's
// monotonic clock or advanced by hand (tests and scripts).
#pragma once
#include <atomic>
#include <cstdint>

namespace pc {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0; // 18.2065 Hz

struct Clock {
    std::atomic<uint32_t> is_manual;
    std::atomic<uint64_t> manual_ticks;
    int64_t boot_monotonic_ns;  // host monotonic time at boot
    double boot_seconds_of_day; // local time of day at boot, in seconds
};

void reset(Clock& c, bool is_manual);
uint64_t ticks(const Clock& c); // ticks since boot
double seconds_since_boot(const Clock& c);
double seconds_of_day(const Clock& c); // 0 .. 86400, wraps at midnight
int64_t monotonic_ns();

} // namespace pc
