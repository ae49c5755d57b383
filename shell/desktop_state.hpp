// The desktop shell's program-wide state and its routines. Tables are numbered
// from 1, as the configuration files' lines are; slot 0 is never used.
#pragma once
#include "services/installation.hpp"
#include "services/mouse.hpp"
#include "widgets/line_editor.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
extern std::array<std::string, kSystemRoom + 1> system_lines;
extern std::array<std::string, kMaxIcons + 1> icon_commands;
extern std::array<std::string, kMaxIcons + 1> icon_names;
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
void latch_buttons(); // both, once the desktop is back; a kept tap goes too

// A tap (pressed and let go between two readings) that a pass acted on at its
// end is taken by the next pass as a press still held, as a person's click
// would be: on "Start", and the right click that closed the icon menu over an
// icon. Both act at the top of a pass, when a tap's button is up again.
extern int16_t tap_kept;
extern MouseRegisters kept_tap;
void keep_tap(); // the last reading

// Outside a text field the desktop uses no key but Esc: every mouse reading
// drops the keys that wait, so none is left for the next field or program.
// 1 when the last reading dropped a key, and when one of them was Esc.
extern int16_t key_typed;
extern int16_t escape_typed;

// Mouse driver calls on the one mouse state.
void read_mouse();   // function 3; drops the keys that wait, see key_typed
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
// returns the number of lines read. A longer file is cut with a warning on
// stderr, and its line in cut_tables (each once), which start-up shows.
extern std::vector<std::string> cut_tables;
int16_t read_lines(const std::string& path, std::string* table, int room);
template <size_t N> int16_t read_table(const std::string& path, std::array<std::string, N>& table) {
    return read_lines(path, table.data(), static_cast<int>(N) - 1);
}

// The snapshot set "test" in the installation directory.
void save_screen();
void restore_screen();
void save_screen_here(); // deskalt only

// Where a press hits a control: strictly inside, so a pointer on the border
// line does not hit. It is each control's own figure, not always its shape's
// inside: "Start" takes presses up to x = 57 although its button ends at 54,
// and the rename dialog's buttons take their bottom edge too.
struct HitArea {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
    bool holds(const MouseRegisters& at) const {
        return left < at.x && at.x < right && top < at.y && at.y < bottom;
    }
};

// A button of the task bar or of a dialog.
struct Control {
    int16_t x, y;           // where its shape is drawn from
    int16_t text_x, text_y; // where its caption is
    std::string_view caption;
    HitArea area;
};
inline constexpr Control start_button{3, 458, 9, 460, "Start", {3, 457, 58, 479}};
inline constexpr Control run_button{545, 460, 547, 460, "Ausfueren", {545, 460, 620, 475}};

// The task bar's two buttons with their captions, at start-up and whenever
// one is pressed or let go.
void draw_start_button(bool is_pressed);
void draw_run_button(bool is_pressed);

[[noreturn]] void start_desktop();
// Reads the tables again and draws the desktop anew, as at start-up, and
// writes the snapshot of it: after the icon tool has changed the tables.
// Where start-up would stop (a table or picture missing or broken), the
// desktop keeps the tables and the picture it had and says why until a key
// or a click.
void reload_desktop();
// After a program: the tables read again, and the desktop drawn and saved anew
// when a program changed them (an icon added or removed), so that the
// snapshot restored next shows what the files hold. A failure of it is
// said as reload_desktop says it.
void reload_desktop_if_changed();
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

// A command the user asked for (an icon, a menu entry, the run dialog, the
// icon tool). A run that failed leaves its screen, with the message the
// interpreter or the program gave, until a key or a click. A line longer than
// the interpreter takes is not run: a notice says so. is_icon: an icon's or a
// menu entry's, whose DOS program runs in its own directory. Returns its status.
int run_for_user(const std::string& command, bool is_icon = false);
// A line of the desktop's own at the top of the screen, until a key or a click.
void show_notice(std::string_view line);
void show_notice(const std::vector<std::string>& lines);
// The picture being drawn and its line, for the error stop's message.
extern std::string picture_path;
extern int picture_line;
// The error stop's message on the screen, with the picture it stopped in.
void show_error_stop();

// The text field of a dialog and how it is edited: typing starts at
// (text_x, text_y).
struct TextField {
    Field shape;
    int16_t text_x, text_y;
    int16_t key_limit;
    EditMode mode;
    HitArea area;
};
// Either dialog that asks for a line of text, in the window both share.
struct LineDialog {
    std::string_view title;
    std::string_view label;
    TextField field;
    Control ok;
    Control esc;
};
// Title, label, field, "Ok" and "ESC"; style 0, colour 0 afterwards.
void draw_line_dialog(const LineDialog& dialog);
// A dialog's button shown pressed, with its caption.
void draw_pressed(const Control& button);
// The field cleared and a new text typed into it: edit_text.
EditEnd edit_field(const TextField& field);
