#include "pc/clock.hpp"

#include <cmath>
#include <ctime>

namespace pc {

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void reset(Clock& c, bool is_manual) {
    c.is_manual = is_manual ? 1 : 0;
    c.manual_ticks = 0;
    c.boot_monotonic_ns = monotonic_ns();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    c.boot_seconds_of_day =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

double seconds_since_boot(const Clock& c) {
    if (c.is_manual) return double(c.manual_ticks.load()) / kTicksPerSecond;
    return double(monotonic_ns() - c.boot_monotonic_ns) / 1e9;
}

uint64_t ticks(const Clock& c) {
    if (c.is_manual) return c.manual_ticks.load();
    return uint64_t(seconds_since_boot(c) * kTicksPerSecond);
}

double seconds_of_day(const Clock& c) {
    return std::fmod(c.boot_seconds_of_day + seconds_since_boot(c), 86400.0);
}

} // namespace pc
