// The program's link to its virtual PC, and the per-program service state.
#pragma once
#include "pc/machine.hpp"

namespace services {

// The PC the services work on: attached from SKAVO_MACHINE on first use, or
// given by a test.
pc::MachineBlock& machine();
void use_machine(pc::MachineBlock* block); // nullptr: attach from SKAVO_MACHINE again
// Forget all per-program state (files, pen, timer, handlers, random), as a fresh start.
void reset_program_state();

// The point between two steps of the main flow, where a pending timer event runs.
// Every public service calls it first.
void step();

// Every mouse read and key poll counts; one that finds nothing new since this
// program's last poll sleeps briefly on the input generation (bounded by the
// timer's next expiry), so a program at rest costs almost no CPU.
void note_poll();

// run_command's wait: the timer countdown stands still inside this scope.
class TimerStandstill {
  public:
    TimerStandstill();
    ~TimerStandstill();
    TimerStandstill(const TimerStandstill&) = delete;
    TimerStandstill& operator=(const TimerStandstill&) = delete;

  private:
    uint64_t start_ticks_;
};

} // namespace services
