// The time of day and the random sequence of the programs' language.
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cmath>
#include <string>

namespace {

constexpr uint32_t kSeedMask = (1u << 24) - 1;
constexpr uint32_t kStartSeed = 327680; // 0x50000, the language's seed before any seeding

struct RandomState {
    uint32_t seed = kStartSeed;
};
RandomState random_state;

// Hundredths count, so that seeding from the clock differs within a second;
// rounded, since a hundredth such as 0.29 times 100 falls just short of 29.
uint32_t seed_of(double number) {
    if (!std::isfinite(number))
        error_stop(ErrorCode::illegal_function_call, "seed " + std::to_string(number));
    const double hundredths = std::round(number * 100.0);
    return uint32_t(int64_t(std::fmod(hundredths, 16777216.0))) & kSeedMask;
}

double next_fraction() {
    random_state.seed = (random_state.seed * 214013u + 2531011u) & kSeedMask;
    return random_state.seed / 16777216.0;
}

} // namespace

namespace services {
void reset_random() {
    random_state = {};
}

int64_t until_clock_moves_ns() {
    const pc::Clock& clock = machine().clock;
    if (clock.is_manual) return -1; // a manual tick wakes the poll itself
    const double hundredths = pc::seconds_of_day(clock) * 100.0;
    return int64_t(std::ceil((std::floor(hundredths) + 1 - hundredths) * 1e7));
}
} // namespace services

double clock_seconds() {
    services::step();
    services::note_clock_read();
    return std::floor(pc::seconds_of_day(services::machine().clock) * 100.0) / 100.0;
}

void seed_random(double seed) {
    services::step();
    random_state.seed = seed_of(seed);
}

double random_fraction() {
    services::step();
    return next_fraction();
}

// 0 repeats the last number; a negative argument seeds from it first, so the
// same negative argument always gives the same number.
double random_fraction(double x) {
    services::step();
    if (x == 0) return random_state.seed / 16777216.0;
    if (x < 0) random_state.seed = seed_of(x);
    return next_fraction();
}
