#include "services/runtime.hpp"

#include "services/drawing_state.hpp"
#include "services/errors.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace services {

namespace {
pc::MachineBlock* current = nullptr;
std::unique_ptr<pc::Machine> attached;

// A poll that finds nothing new sleeps at most this long, so a program that
// polls other things between its reads still goes round its loop.
constexpr int64_t kIdleSliceNs = 10'000'000;

struct PollState {
    bool has_polled = false;
    uint32_t seen_generation = 0;
    int unchanged_polls = 0;
};
PollState poll;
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

void step() {
    deliver_timer_event();
}

void note_poll() {
    pc::MachineBlock& b = machine();
    b.counters.poll_count.fetch_add(1, std::memory_order_relaxed);
    uint32_t generation = b.counters.input_generation.load(std::memory_order_acquire);
    if (!poll.has_polled || generation != poll.seen_generation) {
        poll.unchanged_polls = 0;
    } else if (++poll.unchanged_polls >= kUnchangedPollsBeforeSleep) {
        int64_t timeout = kIdleSliceNs;
        if (const int64_t until = ns_until_timer_expiry(); until >= 0)
            timeout = std::min(timeout, until);
        pc::wait_for_input(b, generation, timeout);
        b.counters.idle_polls.fetch_add(1, std::memory_order_relaxed);
        generation = b.counters.input_generation.load(std::memory_order_acquire);
        if (generation != poll.seen_generation) poll.unchanged_polls = 0; // woken by input
    }
    poll.has_polled = true;
    poll.seen_generation = generation;
}

void note_poll_found() {
    pc::MachineBlock& b = machine();
    b.counters.poll_count.fetch_add(1, std::memory_order_relaxed);
    poll.has_polled = true;
    poll.seen_generation = b.counters.input_generation.load(std::memory_order_acquire);
    poll.unchanged_polls = 0;
}

void reset_program_state() {
    reset_files();
    reset_timer();
    reset_memory();
    reset_random();
    reset_error_stop();
    reset_pause();
    reset_drawing_state();
    poll = {};
}

ErrorCode error_code_of(pc::DosError error) {
    switch (error) {
    case pc::DosError::none:
    case pc::DosError::access_denied: return ErrorCode::path_access_error;
    case pc::DosError::bad_name: return ErrorCode::bad_file_number;
    case pc::DosError::file_not_found: return ErrorCode::file_not_found;
    case pc::DosError::path_not_found: return ErrorCode::path_not_found;
    case pc::DosError::disk_full: return ErrorCode::disk_full;
    }
    return ErrorCode::path_access_error;
}

void dos_error_stop(pc::DosError error, std::string_view detail) {
    error_stop(error_code_of(error), detail);
}

} // namespace services
