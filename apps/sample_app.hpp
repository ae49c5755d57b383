// What the sample programs share: the program's one mouse state, labels in the
// captured font, and the way every one of them ends, so the desktop never sees
// the closing click.
#pragma once
#include "font/font.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"

inline MouseRegisters app_mouse;

inline void app_mouse_call(int16_t function_number, int16_t build = 0) {
    int16_t function = function_number;
    mouse_call(function, app_mouse.buttons, app_mouse.x, app_mouse.y, app_mouse.left_down,
               app_mouse.right_down, build);
}

inline void read_app_mouse() {
    app_mouse_call(3);
}

// The pointer strictly inside the box, as the desktop tests its areas.
inline bool is_pointer_in(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return left < app_mouse.x && app_mouse.x < right && top < app_mouse.y && app_mouse.y < bottom;
}

// Keys typed at the desktop wait in the buffer; they were not meant for us.
inline void drop_typed_keys() {
    while (!read_key().empty()) {
    }
}

// Screen and mouse driver at start; the pointer stays hidden until shown.
inline void start_app() {
    drop_typed_keys();
    open_screen();
    app_mouse_call(1, 1);
    app_mouse_call(2);
}

inline void wait_for_buttons_up() {
    do read_app_mouse();
    while (app_mouse.buttons != 0);
}

// A key or a click; the click is let go before it returns.
inline std::string wait_for_key_or_click() {
    wait_for_buttons_up();
    for (;;) {
        if (std::string key = read_key(); !key.empty()) return key;
        read_app_mouse();
        if (app_mouse.buttons != 0) break;
    }
    wait_for_buttons_up();
    return {};
}

// A label in the captured font; the pen's style stays as it is.
inline void draw_text_at(int16_t x, int16_t y, int16_t colour, std::string_view text) {
    text_pen.x = x;
    text_pen.y = y;
    text_pen.colour = colour;
    draw_text(text);
}

inline bool is_escape(const std::string& key) {
    return key == "\x1b";
}
