#include "services/runtime.hpp"

#include "drawing_state.hpp"
#include "pc/machine.hpp"
#include "services/errors.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace services {

namespace {
pc::MachineBlock* current = nullptr;
std::unique_ptr<pc::Machine> attached;

// A poll at rest sleeps until input comes, the timer is due or the clock the
// program reads moves on. The bound only keeps a program waiting on something
// no poll can see from standing still for good.
constexpr int64_t kRestSlice_ns = 250'000'000;
// A program that read the clock within this many polls may be waiting for it.
constexpr uint64_t kClockWatchPolls = 64;

struct PollState {
    bool has_polled = false;
    uint32_t seen_generation = 0;
    uint32_t seen_video = 0; // the video generation after the previous poll
    int unchanged_polls = 0; // polls without input since the last change
    bool has_drawn = false;  // ... and whether any of them followed a drawing,
    int drawn_at = 0;        // the last at unchanged_polls = drawn_at
    uint64_t picture = 0;    // the screen's fingerprint when that run began
    uint64_t polls = 0;
    uint64_t clock_read_after = 0; // polls made when the clock was last read, plus one
};
PollState poll;

// How long a poll at rest may sleep.
int64_t rest_timeout_ns() {
    int64_t timeout = kRestSlice_ns;
    if (const int64_t until = until_timer_expiry_ns(); until >= 0)
        timeout = std::min(timeout, until);
    if (poll.clock_read_after != 0 && poll.polls - poll.clock_read_after < kClockWatchPolls)
        if (const int64_t until = until_clock_moves_ns(); until >= 0)
            timeout = std::min(timeout, until);
    return timeout;
}

uint64_t fingerprint(const pc::Video& v) {
    uint64_t h = 0x9E3779B97F4A7C15u;
    const auto* word = reinterpret_cast<const unsigned char*>(v.planes);
    for (size_t i = 0; i < sizeof v.planes; i += sizeof(uint64_t)) {
        uint64_t w;
        std::memcpy(&w, word + i, sizeof w);
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 29;
    }
    return h;
}

// A run of polls without input ends in a rest unless the program drew in it
// and the screen is not what it was when the run began: an animation never
// rests, a button drawn pressed again at every mouse reading while it is held
// does. One look at the screen a run, so an animation pays little for it.
bool is_run_at_rest(pc::MachineBlock& b) {
    if (!poll.has_drawn) return true;
    const uint64_t now = fingerprint(b.video);
    const bool is_same = now == poll.picture;
    poll.picture = now;
    poll.has_drawn = false;
    return is_same;
}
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
    // A click made before this program ran (at the prompt that started it)
    // is not its click.
    pc::program_started(*current);
    return *current;
}

pc::MachineBlock* use_machine(pc::MachineBlock* block) {
    pc::MachineBlock* const before = current;
    current = block;
    if (!block) attached.reset();
    return before;
}

void step() {
    deliver_timer_event();
}

// Input resets the run of unchanged polls; drawing keeps it from ending in a
// rest when the screen has changed (is_run_at_rest).
void note_poll() {
    pc::MachineBlock& b = machine();
    b.counters.poll_count.fetch_add(1, std::memory_order_relaxed);
    ++poll.polls;
    uint32_t generation = b.counters.input_generation.load(std::memory_order_acquire);
    const uint32_t video = b.counters.video_generation.load(std::memory_order_acquire);
    if (!poll.has_polled || generation != poll.seen_generation) {
        poll.unchanged_polls = 0;
    } else {
        ++poll.unchanged_polls;
        if (video != poll.seen_video) {
            poll.has_drawn = true;
            poll.drawn_at = poll.unchanged_polls;
        }
    }
    if (poll.unchanged_polls >= kUnchangedPollsBeforeSleep) {
        if (is_run_at_rest(b)) {
            // Counted before the sleep: a remote wait sees a program at rest at once.
            b.counters.idle_polls.fetch_add(1, std::memory_order_relaxed);
            pc::wait_for_input(b, generation, rest_timeout_ns());
            generation = b.counters.input_generation.load(std::memory_order_acquire);
            if (generation != poll.seen_generation) poll.unchanged_polls = 0; // woken by input
        } else {
            poll.unchanged_polls -= poll.drawn_at; // the run goes on from the last drawing
        }
    }
    poll.has_polled = true;
    poll.seen_generation = generation;
    poll.seen_video = video;
}

void note_poll_found() {
    pc::MachineBlock& b = machine();
    b.counters.poll_count.fetch_add(1, std::memory_order_relaxed);
    ++poll.polls;
    poll.has_polled = true;
    poll.seen_generation = b.counters.input_generation.load(std::memory_order_acquire);
    poll.seen_video = b.counters.video_generation.load(std::memory_order_acquire);
    poll.unchanged_polls = 0;
}

void note_clock_read() {
    poll.clock_read_after = poll.polls + 1;
}

void reset_program_state() {
    reset_files();
    reset_timer();
    reset_memory();
    reset_random();
    reset_error_stop();
    reset_pause();
    reset_drawing_state();
    reset_interrupt_library();
    reset_mouse_stub();
    reset_text_streams();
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

std::string error_words(pc::DosError error) {
    return std::string(error_message(error_code_of(error)));
}

void dos_error_stop(pc::DosError error, std::string_view detail) {
    error_stop(error_code_of(error), detail);
}

} // namespace services
