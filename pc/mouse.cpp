#include "pc/mouse.hpp"

#include "pc/video.hpp"

#include <algorithm>

namespace pc {

void reset(Mouse& m) {
    m.is_shown = 0;
    forget_presses(m);
}

void set_position(Mouse& m, int x, int y) {
    m.x = int16_t(std::clamp(x, 0, kScreenWidth - 1));
    m.y = int16_t(std::clamp(y, 0, kScreenHeight - 1));
}

void set_buttons(Mouse& m, uint16_t buttons) {
    // Latched before the buttons change, so no read sees the press neither way.
    const uint16_t before = m.buttons.load(std::memory_order_acquire);
    if (const uint8_t pressed = uint8_t(buttons & ~before & 3))
        m.pressed_since_read.fetch_or(pressed, std::memory_order_acq_rel);
    m.buttons.store(buttons, std::memory_order_release);
}

void forget_presses(Mouse& m) {
    m.pressed_since_read.store(0, std::memory_order_release);
}

uint16_t read_buttons(Mouse& m) {
    const uint8_t pressed = m.pressed_since_read.exchange(0, std::memory_order_acq_rel);
    return uint16_t(m.buttons.load(std::memory_order_acquire) | pressed);
}

bool DoubleClickGuard::takes_press(uint16_t button, uint64_t now_ms, uint32_t programs_started) {
    if (has_press_ && programs_started != started_at_press_ &&
        now_ms - press_ms_ < double_click_ms_) {
        held_back_ = uint16_t(held_back_ | button);
        return false;
    }
    has_press_ = true;
    press_ms_ = now_ms;
    started_at_press_ = programs_started;
    held_back_ = uint16_t(held_back_ & ~button);
    return true;
}

bool DoubleClickGuard::takes_release(uint16_t button) {
    if (!(held_back_ & button)) return true;
    held_back_ = uint16_t(held_back_ & ~button);
    return false;
}

} // namespace pc
