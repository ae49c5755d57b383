// The one timer event: counted in the machine clock's ticks, delivered only in
// step(), between two steps of the main flow.
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cmath>
#include <string>

namespace services {

namespace {

struct TimerState {
    TimerHandler handler = nullptr;
    uint64_t period_ticks = 0; // 0: not armed
    uint64_t start_ticks = 0;  // where the countdown began
    bool is_on = false;
    bool is_running = false; // the handler is running: no second delivery
    int standstill_depth = 0;
};
TimerState timer;

uint64_t now_ticks() {
    return pc::ticks(machine().clock);
}

// The countdown of a timer that is switched off goes on; expiries missed
// meanwhile are dropped, not delivered late.
void drop_missed_expiries() {
    if (timer.period_ticks == 0) return;
    const uint64_t now = now_ticks();
    if (now < timer.start_ticks) return;
    timer.start_ticks += (now - timer.start_ticks) / timer.period_ticks * timer.period_ticks;
}

struct RunningFlag {
    RunningFlag() { timer.is_running = true; }
    ~RunningFlag() { timer.is_running = false; }
};

} // namespace

void reset_timer() {
    timer = {};
}

void deliver_timer_event() {
    if (!timer.is_on || timer.is_running || timer.standstill_depth > 0 || timer.period_ticks == 0 ||
        is_stopping())
        return;
    const uint64_t now = now_ticks();
    if (now - timer.start_ticks < timer.period_ticks || now < timer.start_ticks) return;
    timer.start_ticks = now;
    RunningFlag running;
    timer.handler();
}

int64_t until_timer_expiry_ns() {
    // While the handler runs or the program ends nothing is delivered: nothing to wake for.
    if (!timer.is_on || timer.period_ticks == 0 || timer.standstill_depth > 0 || timer.is_running ||
        is_stopping())
        return -1;
    const pc::Clock& clock = machine().clock;
    if (clock.is_manual) return -1; // a manual tick wakes the poll itself
    const double expiry_s = double(timer.start_ticks + timer.period_ticks) / pc::kTicksPerSecond;
    const double left_s = expiry_s - pc::seconds_since_boot(clock);
    return left_s <= 0 ? 0 : int64_t(std::ceil(left_s * 1e9));
}

TimerStandstill::TimerStandstill() : start_ticks_(now_ticks()) {
    ++timer.standstill_depth;
}

TimerStandstill::~TimerStandstill() {
    // Only the outermost scope moves the countdown, or nested waits would count twice.
    if (--timer.standstill_depth == 0) {
        const uint64_t now = now_ticks();
        if (now > start_ticks_) timer.start_ticks += now - start_ticks_;
    }
}

} // namespace services

void set_timer_event(int32_t seconds, TimerHandler handler) {
    services::step();
    if (seconds < 1 || seconds > 86400)
        error_stop(ErrorCode::illegal_function_call, "set_timer_event " + std::to_string(seconds));
    if (!handler) error_stop(ErrorCode::illegal_function_call, "set_timer_event without a routine");
    using services::timer;
    timer.handler = handler;
    timer.period_ticks = uint64_t(std::llround(18.2 * seconds));
    timer.start_ticks = services::now_ticks();
}

void timer_on() {
    services::step();
    using services::timer;
    if (!services::timer.is_on) services::drop_missed_expiries();
    timer.is_on = true;
}

// Off before the step: an event due at this moment is dropped, not delivered.
void timer_off() {
    services::timer.is_on = false;
    services::step();
}
