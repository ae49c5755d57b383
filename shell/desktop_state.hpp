// The desktop shell's program-wide state and its routines. Tables are numbered
// from 1, as the configuration files' lines are; slot 0 is never used.
#pragma once
#include "services/mouse.hpp"
#include "shell/layout.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// How a pass of the main loop goes on after an action has run.
enum class PassEnd {
    continue_pass, // the action returned into the pass
    new_pass,      // the desktop was restored; the loop begins a new pass
};

// The second build runs every program through the interpreter and keeps a
// second snapshot set in the current directory.
#ifdef SKAVO_DESKALT
inline constexpr bool is_deskalt = true;
inline constexpr const char* program_name = "deskalt";
#else
inline constexpr bool is_deskalt = false;
inline constexpr const char* program_name = "deskmain";
#endif

struct SaverSettings {
    int16_t idle_seconds = 0;
    std::string saver_name;
};

// Configuration, read once by start_desktop.
extern std::string install_dir;
extern std::array<std::string, system_room + 1> system_lines;
extern std::array<std::string, icon_room + 1> icon_commands;
extern std::array<std::string, icon_room + 1> icon_names;
extern int16_t icon_count;

// The one mouse state of the program, and the copy taken at the top of a pass.
extern MouseRegisters mouse;
extern MouseRegisters pass_start;

// Main-loop and launch state.
extern int16_t button_held;
extern int16_t selected_icon;
extern std::string pending_program;
extern int16_t menu_latch;
extern SaverSettings saver_settings;

// 1 while a button pressed before the desktop came back (after a run, after
// the name box) or before the start menu opened may still be down: icons and
// start-menu entries react only to a press that began afterwards. Every mouse
// reading that sees the button up clears its latch.
extern int16_t left_latch;
extern int16_t right_latch;
void latch_buttons(); // both, once the desktop is back

// Mouse driver calls on the one mouse state.
void read_mouse();   // function 3
void show_pointer(); // function 1
void hide_pointer(); // function 2

// The pointer hidden for one drawing, shown again at the end of the scope.
class HiddenPointer {
  public:
    HiddenPointer() { hide_pointer(); }
    ~HiddenPointer() { show_pointer(); }
    HiddenPointer(const HiddenPointer&) = delete;
    HiddenPointer& operator=(const HiddenPointer&) = delete;
};

// Reads a configuration file line by line into table[1..], at most room lines;
// returns the number of lines read. A longer file is cut with a warning.
int16_t read_lines(const std::string& path, std::string* table, int room);
template <size_t N> int16_t read_table(const std::string& path, std::array<std::string, N>& table) {
    return read_lines(path, table.data(), static_cast<int>(N) - 1);
}

// The snapshot set "test" in the installation directory.
void save_screen();
void restore_screen();
void save_screen_here(); // deskalt only

// The task bar's two captions, drawn at start-up and whenever a button is redrawn.
void draw_start_caption();
void draw_run_caption();

[[noreturn]] void start_desktop();
[[noreturn]] void main_loop();
void idle_wait();
void run_screen_saver();
PassEnd run_start_menu();
[[noreturn]] void shut_down();
PassEnd launch_program();
void run_dialog();
void show_icon_menu();
void rename_dialog();

// The icon tool's command, built by the icon menu and completed by the rename dialog.
extern std::string icon_tool_command;

// The line editor of both dialogs: the text typed into a field.
enum class EditMode {
    bounded,   // ends by itself after key_limit character keys
    scrolling, // past key_limit keys the field shows only the end of the text
};
struct Field {
    int16_t x;
    int16_t y;
    int16_t w;
};
extern std::string edit_text;
void edit_line(Field field, int16_t key_limit, EditMode mode);
// The window both dialogs share: title, label, field, "Ok" and "ESC"; style 0,
// colour 0 afterwards.
void draw_line_dialog(std::string_view title, std::string_view label, Field field);
