#include "services/console.hpp"

#include "pc/keyboard.hpp"
#include "pc/machine.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

namespace services {

namespace {
// After this many empty key polls (about a second of short sleeps) the wait
// rests in long ones; any input ends either at once and starts the count again.
constexpr int kPollsBeforeRest = 100;
constexpr int64_t kRestSlice_ns = 1'000'000'000;
} // namespace

TextCursor text_cursor() {
    const pc::Video& v = machine().video;
    return {v.cursor_row, v.cursor_column};
}

bool wait_for_key(std::string& key) {
    pc::MachineBlock& b = machine();
    int empty_polls = 0;
    uint32_t rested_on = b.counters.input_generation.load(std::memory_order_acquire);
    while (b.is_powered.load(std::memory_order_acquire)) {
        const uint32_t seen = b.counters.input_generation.load(std::memory_order_acquire);
        key = read_key();
        if (!key.empty()) return true;
        if (seen != rested_on) {
            rested_on = seen;
            empty_polls = 0;
        } else if (++empty_polls >= kPollsBeforeRest) {
            pc::wait_for_input(b, seen, kRestSlice_ns);
            b.counters.poll_count.fetch_add(1, std::memory_order_relaxed);
            b.counters.idle_polls.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return false;
}

bool is_break_key(std::string_view key) {
    if (key.empty()) return false; // no key waited
    const uint8_t character = uint8_t(key[0]);
    const uint8_t scan_code = character != 0 || key.size() < 2 ? 0 : uint8_t(key[1]);
    return pc::is_break_key(pc::Key{character, scan_code});
}

bool take_break() {
    return pc::take_break(machine().keyboard);
}

bool is_powered() {
    return machine().is_powered.load(std::memory_order_acquire);
}

} // namespace services
