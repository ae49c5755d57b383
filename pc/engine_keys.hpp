// Keys for the engine's keyboard: what a US keyboard, the layout the engine's
// DOS assumes, sends for a character or a key of the PC's keyboard buffer, as
// presses and releases of the engine's X server's keys (evdev numbering: the
// PC's scan code plus 8 for the keys of the original keyboard).
#pragma once
#include "pc/keyboard.hpp"

#include <cstdint>
#include <vector>

namespace pc {

struct KeyEvent {
    uint8_t keycode; // the engine's X server's
    bool is_down;
};

inline constexpr uint8_t kKeycodeLeftCtrl = 0x1D + 8;
inline constexpr uint8_t kKeycodeLeftShift = 0x2A + 8;
inline constexpr uint8_t kKeycodeLeftAlt = 0x38 + 8;
inline constexpr uint8_t kKeycodePause = 119 + 8;

// The strokes that type key as the PC's keyboard buffer has it: a character
// (code page 437; beyond ASCII by Alt and its number on the keypad, as DOS
// takes it) or, with character 0, an extended key by its scan code; Ctrl+Break
// for character and scan code 0. Empty for what no key gives.
std::vector<KeyEvent> key_strokes(Key key);

// Whether Ctrl and Alt with this key (X keycode) is one of the engine's own
// hot keys (shutting it down, the key mapper, recording, its speed, the mouse
// grab, full screen, pause), which never reach it.
bool is_engine_hot_key(uint8_t keycode, bool is_ctrl, bool is_alt);

} // namespace pc
