#include "shell/desktop_state.hpp"

std::string install_dir;
std::array<std::string, system_room + 1> system_lines;
std::array<std::string, icon_room + 1> icon_commands;
std::array<std::string, icon_room + 1> icon_names;
int16_t icon_count = 0;

MouseRegisters mouse;
MouseRegisters pass_start;

int16_t button_held = 0;
int16_t selected_icon = 0;
std::string pending_program;
int16_t menu_latch = 0;
SaverSettings saver_settings;

void read_mouse() {
    int16_t function = 3;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 0);
}

void show_pointer() {
    int16_t function = 1;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 0);
}

void hide_pointer() {
    int16_t function = 2;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 0);
}
