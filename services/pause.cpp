// Pauses on the PC's clock, for programs that pace themselves.
#include "pc/machine.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cmath>

namespace {

// A pause sleeps at most this long at a time, so that the end of a manual
// clock's tick or of the PC is never missed.
constexpr int64_t kSlice_ns = 10'000'000;
// On the real clock a program that fell behind by more than this (the host
// stalled it) starts its pace afresh instead of racing to catch up.
constexpr double kMostBehind_s = 0.25;

struct PauseState {
    bool is_pacing = false;
    double due_s = 0; // the PC's seconds since boot at which the last pause ended
};
PauseState pause_state;

} // namespace

namespace services {
void reset_pause() {
    pause_state = {};
}
} // namespace services

void pause_for(double seconds) {
    services::step();
    pc::MachineBlock& b = services::machine();
    const double now_s = pc::seconds_since_boot(b.clock);
    const bool is_behind = !b.clock.is_manual && pause_state.due_s < now_s - kMostBehind_s;
    if (!pause_state.is_pacing || is_behind) pause_state.due_s = now_s;
    pause_state.is_pacing = true;
    if (std::isfinite(seconds) && seconds > 0) pause_state.due_s += seconds;

    for (;;) {
        const double left_s = pause_state.due_s - pc::seconds_since_boot(b.clock);
        if (left_s <= 0) break;
        // Waiting for the clock is a program at rest, as a poll that sleeps is,
        // and counted as one is: before the sleep.
        const uint32_t generation = b.counters.input_generation.load(std::memory_order_acquire);
        const int64_t timeout =
            b.clock.is_manual ? kSlice_ns : std::min(kSlice_ns, int64_t(std::ceil(left_s * 1e9)));
        b.counters.idle_polls.fetch_add(1, std::memory_order_relaxed);
        pc::wait_for_input(b, generation, timeout);
    }
}
