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

// Polls that find nothing new sleep briefly on the input generation.
void note_poll(bool found_something_new);

} // namespace services
