#include "services/services.hpp"
#include "tests/support/headless.hpp"

namespace {

int runs = 0;
int depth = 0;
int deepest = 0;
void count() {
    ++runs;
}

class Timer : public HeadlessPc {
  protected:
    Timer() {
        runs = depth = deepest = 0;
        machine_for_handlers = &block();
    }
    void advance(uint64_t ticks) { block().clock.manual_ticks += ticks; }
    static void a_step() { clock_seconds(); } // any service is a step
    static inline pc::MachineBlock* machine_for_handlers = nullptr;
};

TEST_F(Timer, IntervalBounds) {
    for (int32_t seconds : {1, 86400})
        EXPECT_EQ(stop_status([&] { set_timer_event(seconds, count); }), -1);
    for (int32_t seconds : {0, 86401, -1})
        EXPECT_EQ(stop_status([&] { set_timer_event(seconds, count); }), 5) << seconds;
    EXPECT_EQ(stop_status([] { set_timer_event(5, nullptr); }), 5);
}

TEST_F(Timer, PeriodIsTicksRoundedToNearest) {
    struct Case {
        int32_t seconds;
        uint64_t ticks;
    };
    for (const Case c : {Case{1, 18}, Case{10, 182}, Case{3, 55}, Case{86400, 1572480}}) {
        runs = 0;
        set_timer_event(c.seconds, count);
        timer_on();
        advance(c.ticks - 1);
        a_step();
        EXPECT_EQ(runs, 0) << c.seconds;
        advance(1);
        a_step();
        EXPECT_EQ(runs, 1) << c.seconds;
        timer_off();
    }
}

TEST_F(Timer, DeliveredOnlyInAStepAndRestartedThere) {
    set_timer_event(1, count);
    timer_on();
    advance(25); // due since 18, nothing happens without a step
    EXPECT_EQ(runs, 0);
    a_step();
    EXPECT_EQ(runs, 1);
    a_step();
    EXPECT_EQ(runs, 1); // one delivery for the late expiry, not two
    advance(17);        // the countdown restarted at the delivery, tick 25
    a_step();
    EXPECT_EQ(runs, 1);
    advance(1);
    a_step();
    EXPECT_EQ(runs, 2);
}

TEST_F(Timer, OffStopsAndDropsAPendingEvent) {
    set_timer_event(1, count);
    advance(50);
    a_step();
    EXPECT_EQ(runs, 0); // not on yet
    timer_on();         // the expiries missed before are dropped
    a_step();
    EXPECT_EQ(runs, 0);
    advance(4); // tick 54 = 3 periods after the arming
    a_step();
    EXPECT_EQ(runs, 1);
    advance(18);
    timer_off();
    timer_on();
    a_step();
    EXPECT_EQ(runs, 1);
}

TEST_F(Timer, SetTimerEventRestartsTheCountdown) {
    set_timer_event(1, count);
    timer_on();
    advance(10);
    set_timer_event(1, count);
    advance(10);
    a_step();
    EXPECT_EQ(runs, 0);
    advance(8);
    a_step();
    EXPECT_EQ(runs, 1);
}

void nested() {
    ++runs;
    deepest = std::max(deepest, ++depth);
    // Due again at once, and services called from inside are steps.
    *const_cast<std::atomic<uint64_t>*>(&services::machine().clock.manual_ticks) += 100;
    clock_seconds();
    read_key();
    --depth;
}

TEST_F(Timer, NeverReEntered) {
    set_timer_event(1, nested);
    timer_on();
    advance(18);
    a_step();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(deepest, 1);
    a_step(); // due again after the handler: the next step delivers
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(deepest, 1);
}

TEST_F(Timer, StandsStillWhileACommandRuns) {
    set_timer_event(1, count);
    timer_on();
    advance(10);
    {
        services::TimerStandstill still;
        advance(500);
        a_step();
        EXPECT_EQ(runs, 0);
        {
            services::TimerStandstill inner; // nested waits count once
            advance(100);
        }
        a_step();
        EXPECT_EQ(runs, 0);
    }
    advance(7); // 10 + 7 ticks of countdown
    a_step();
    EXPECT_EQ(runs, 0);
    advance(1);
    a_step();
    EXPECT_EQ(runs, 1);
}

TEST_F(Timer, ResetForgetsTheTimer) {
    set_timer_event(1, count);
    timer_on();
    services::reset_program_state();
    advance(100);
    a_step();
    EXPECT_EQ(runs, 0);
}

} // namespace

namespace {

TEST_F(Timer, IdlePollsWakeForTheNextExpiryOfARealClock) {
    EXPECT_EQ(services::until_timer_expiry_ns(), -1); // nothing armed
    pc::reset(block().clock, false);                  // a real clock, booted now
    set_timer_event(1, count);
    EXPECT_EQ(services::until_timer_expiry_ns(), -1); // not on
    timer_on();
    // 18 ticks of 1/18.2065 s: 0.98866 s, less the moments this test took.
    EXPECT_NEAR(double(services::until_timer_expiry_ns()), 0.98866e9, 0.05e9);
    block().clock.boot_monotonic_ns -= 2'000'000'000; // two seconds later: due
    EXPECT_EQ(services::until_timer_expiry_ns(), 0);
    {
        services::TimerStandstill still;
        EXPECT_EQ(services::until_timer_expiry_ns(), -1);
    }
    block().clock.is_manual = 1;
    EXPECT_EQ(services::until_timer_expiry_ns(), -1); // a manual tick wakes the poll itself
}

} // namespace
