#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

class Pause : public HeadlessPc {
  protected:
    // Until the pacing thread sleeps in a pause begun after everything before.
    void settle() {
        const uint64_t seen = block().counters.idle_polls.load();
        pc::notify_input(block());
        while (block().counters.idle_polls.load() - seen < 2)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
};

// A run of pauses keeps its pace on the manual clock: each tick lets through
// exactly the pauses whose ends it has passed, wherever the run began.
TEST_F(Pause, ATickLetsThroughThePausesItCovers) {
    block().clock.manual_ticks = 7;
    std::atomic<int> passed{0};
    std::atomic<bool> is_done{false};
    std::thread pacer([&] {
        while (!is_done) {
            pause_for(0.02);
            ++passed;
        }
    });
    settle();
    EXPECT_EQ(passed.load(), 0);
    for (int ticks = 1; ticks <= 4; ++ticks) {
        block().clock.manual_ticks += 1;
        settle();
        EXPECT_EQ(passed.load(), int(std::floor(ticks / pc::kTicksPerSecond / 0.02))) << ticks;
    }
    is_done = true;
    block().clock.manual_ticks += 100;
    pc::notify_input(block());
    pacer.join();
}

} // namespace
