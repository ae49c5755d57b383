// The BIOS keyboard buffer: 16 entries of character and scan code.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

namespace pc {

inline constexpr int kKeyBufferSize = 16;

struct Key {
    uint8_t character; // 0 for an extended key
    uint8_t scan_code;
};

struct Keyboard {
    std::atomic<uint32_t> lock; // producers are the window and remote control, one at a time
    std::atomic<uint32_t> head; // next entry to read
    std::atomic<uint32_t> tail; // next entry to write
    uint16_t entries[kKeyBufferSize];
};

void reset(Keyboard& k);
bool push_key(Keyboard& k, Key key); // false when the buffer is full, as the BIOS beeps
std::optional<Key> pop_key(Keyboard& k);

inline constexpr uint8_t kCtrlC = 3;
// Ctrl+Break as the BIOS takes it: the keys waiting are dropped and one entry
// of character and scan code 0 takes their place.
void push_break(Keyboard& k);
bool is_break_key(Key key); // Ctrl+C or Ctrl+Break
// Whether a Ctrl+C or Ctrl+Break waits; if so it is taken with the keys typed
// before it, as DOS drops the keys typed ahead of a break. Keys typed after it
// stay.
bool take_break(Keyboard& k);

} // namespace pc
