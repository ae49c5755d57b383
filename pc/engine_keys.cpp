#include "pc/engine_keys.hpp"

#include <cstring>

namespace pc {

namespace {

// The US layout by row, unshifted and shifted, from the scan code of each row's first key.
struct Row {
    uint8_t first_scan;
    const char* plain;
    const char* shifted;
};
constexpr Row kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr uint8_t kScanSpace = 0x39, kScanEnter = 0x1C, kScanBackspace = 0x0E, kScanTab = 0x0F,
                  kScanEscape = 0x01;

// The keypad's digits 0..9 by scan code, for Alt and a character's number.
constexpr uint8_t kKeypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};

void tap(std::vector<KeyEvent>& out, uint8_t keycode) {
    out.push_back({keycode, true});
    out.push_back({keycode, false});
}

void with(std::vector<KeyEvent>& out, uint8_t modifier, uint8_t keycode) {
    out.push_back({modifier, true});
    tap(out, keycode);
    out.push_back({modifier, false});
}

// The X keycode of an extended key, by the scan code INT 16h gives with character 0.
uint8_t extended_keycode(uint8_t scan) {
    switch (scan) {
    case 0x47: return 102 + 8;                                            // Home
    case 0x48: return 103 + 8;                                            // Up
    case 0x49: return 104 + 8;                                            // PgUp
    case 0x4B: return 105 + 8;                                            // Left
    case 0x4D: return 106 + 8;                                            // Right
    case 0x4F: return 107 + 8;                                            // End
    case 0x50: return 108 + 8;                                            // Down
    case 0x51: return 109 + 8;                                            // PgDn
    case 0x52: return 110 + 8;                                            // Ins
    case 0x53: return 111 + 8;                                            // Del
    case 0x85: return 87 + 8;                                             // F11
    case 0x86: return 88 + 8;                                             // F12
    default: return scan >= 0x3B && scan <= 0x44 ? uint8_t(scan + 8) : 0; // F1..F10
    }
}

} // namespace

std::vector<KeyEvent> key_strokes(Key key) {
    std::vector<KeyEvent> out;
    const uint8_t c = key.character;
    if (c == 0 && key.scan_code == 0) {
        with(out, kKeycodeLeftCtrl, kKeycodePause);
        return out;
    }
    if (c == 0) {
        if (const uint8_t keycode = extended_keycode(key.scan_code)) tap(out, keycode);
        return out;
    }
    switch (c) {
    case 13: tap(out, kScanEnter + 8); return out;
    case 8: tap(out, kScanBackspace + 8); return out;
    case 9: tap(out, kScanTab + 8); return out;
    case 27: tap(out, kScanEscape + 8); return out;
    case ' ': tap(out, kScanSpace + 8); return out;
    default: break;
    }
    if (c < 27) { // Ctrl with its letter
        const char letter = char('a' + c - 1);
        for (const Row& r : kRows)
            if (const char* at = std::strchr(r.plain, letter))
                with(out, kKeycodeLeftCtrl, uint8_t(r.first_scan + (at - r.plain) + 8));
        return out;
    }
    if (c < 128) {
        for (const Row& r : kRows) {
            if (const char* at = std::strchr(r.plain, char(c))) {
                tap(out, uint8_t(r.first_scan + (at - r.plain) + 8));
                return out;
            }
            if (const char* at = std::strchr(r.shifted, char(c))) {
                with(out, kKeycodeLeftShift, uint8_t(r.first_scan + (at - r.shifted) + 8));
                return out;
            }
        }
        return out;
    }
    // Alt held, the character's number on the keypad, Alt released: DOS's way to
    // type what the keyboard has no key for.
    out.push_back({kKeycodeLeftAlt, true});
    for (const int digit : {c / 100, c / 10 % 10, c % 10}) tap(out, uint8_t(kKeypad[digit] + 8));
    out.push_back({kKeycodeLeftAlt, false});
    return out;
}

bool is_engine_hot_key(uint8_t keycode, bool is_ctrl, bool is_alt) {
    constexpr uint8_t kF1 = 0x3B + 8, kF2 = 0x3C + 8, kF3 = 0x3D + 8, kF10 = 0x44 + 8,
                      kF11 = 87 + 8, kF12 = 88 + 8;
    const bool is_function =
        (keycode >= kF1 && keycode <= kF10) || keycode == kF11 || keycode == kF12;
    // Ctrl with F1 and F4..F12: the key mapper, a disk swap, recordings, the
    // frame skip, the end, the mouse grab, the speed.
    if (is_ctrl && is_function && keycode != kF2 && keycode != kF3) return true;
    // Alt with F12 (unlimited speed), Enter (full screen), Pause (the engine's pause).
    return is_alt && (keycode == kF12 || keycode == kScanEnter + 8 || keycode == 96 + 8 ||
                      keycode == kKeycodePause);
}

} // namespace pc
