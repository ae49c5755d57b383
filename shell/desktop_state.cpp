#include "desktop_state.hpp"
#include "services/services.hpp"

std::string install_dir;
std::array<std::string, kSystemRoom + 1> system_lines;
std::array<std::string, kMaxIcons + 1> icon_commands;
std::array<std::string, kMaxIcons + 1> icon_names;
int16_t icon_count = 0;

MouseRegisters mouse;
MouseRegisters pass_start;

int16_t button_held = 0;
int16_t selected_icon = 0;
std::string pending_program;
int16_t menu_latch = 0;
SaverSettings saver_settings;
int16_t left_latch = 0;
int16_t right_latch = 0;
int16_t key_typed = 0;
int16_t escape_typed = 0;
int16_t tap_kept = 0;
MouseRegisters kept_tap;

void latch_buttons() {
    left_latch = 1;
    right_latch = 1;
    tap_kept = 0;
}

void keep_tap() {
    kept_tap = mouse;
    tap_kept = 1;
}

void read_mouse() {
    // Dropped before the mouse is read: a key that comes while it waits is
    // left for what this reading starts (a field, a program), or for the next.
    key_typed = 0;
    escape_typed = 0;
    for (const std::string& key : read_waiting_keys()) {
        key_typed = 1;
        if (key == "\x1b") escape_typed = 1;
    }
    int16_t function = 3;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 0);
    if (mouse.left_down == 0) left_latch = 0;
    if (mouse.right_down == 0) right_latch = 0;
}

void show_pointer() {
    int16_t function = 1;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 0);
}

void hide_pointer() {
    int16_t function = 2;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 0);
}
