#include "services/runtime.hpp"

#include "services/errors.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace services {

namespace {
pc::MachineBlock* current = nullptr;
std::unique_ptr<pc::Machine> attached;
} // namespace

pc::MachineBlock& machine() {
    if (current) return *current;
    const char* path = std::getenv("SKAVO_MACHINE");
    if (!path || !*path) {
        std::fputs("skavo: no virtual PC: SKAVO_MACHINE is not set (start programs with skavo)\n",
                   stderr);
        std::exit(70);
    }
    try {
        attached = std::make_unique<pc::Machine>(pc::Machine::attach(path));
    } catch (const pc::MachineError& e) {
        std::fprintf(stderr, "skavo: %s\n", e.what());
        std::exit(70);
    }
    current = &attached->block();
    return *current;
}

void use_machine(pc::MachineBlock* block) {
    current = block;
    if (!block) attached.reset();
}

// The timer comes with the timer service; until then a step has nothing to deliver.
void step() {}

void note_poll() {
    machine().counters.poll_count.fetch_add(1, std::memory_order_relaxed);
}

void reset_program_state() {}

TimerStandstill::TimerStandstill() : start_ticks_(pc::ticks(machine().clock)) {}
TimerStandstill::~TimerStandstill() {}

} // namespace services
