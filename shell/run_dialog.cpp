#include "desktop_state.hpp"
#include "font/font.hpp"
#include "services/services.hpp"
#include "widgets/widgets.hpp"

#include <cstdio>

namespace {

int16_t ok_pressed = 0;
int16_t esc_pressed = 0;

constexpr Field command_field{220, 160, 190};

bool is_in_field() {
    return 219 < mouse.x && mouse.x < 411 && 159 < mouse.y && mouse.y < 178;
}
// One row lower than in the rename dialog.
bool is_in_ok() {
    return 189 < mouse.x && mouse.x < 241 && 199 < mouse.y && mouse.y < 221;
}
bool is_in_esc() {
    return 346 < mouse.x && mouse.x < 399 && 199 < mouse.y && mouse.y < 221;
}

} // namespace

// Entered with the pointer hidden.
void run_dialog() {
    esc_pressed = 0;
    edit_text.clear();

    draw_line_dialog("Ausfueren", "Datei:", command_field);
    show_pointer();

    for (;;) {
        read_mouse();
        const bool is_left = mouse.left_down != 0;
        if (is_left && is_in_field()) {
            draw_field(command_field.x, command_field.y, command_field.w);
            text_pen.x = 222;
            text_pen.y = 162;
            if (edit_line(command_field, 25, EditMode::scrolling) == EditEnd::cancelled) {
                latch_buttons(); // a key is no click: a button held now began before
                break;
            }
        }
        if (is_left && is_in_ok() && esc_pressed == 0) {
            draw_button_pressed(190, 200);
            draw_text_at(207, 203, "Ok");
            ok_pressed = 1;
        }
        if (is_left && is_in_esc() && ok_pressed == 0) {
            esc_pressed = 1;
            draw_button_pressed(348, 200);
            draw_text_at(360, 203, "ESC");
        }
        if (ok_pressed == 1 && !is_left) {
            ok_pressed = 0;
            // run_command takes no longer line. Cutting one would run another
            // command, so a longer one is not run at all.
            if (edit_text.size() <= kMaxCommandLength) {
                run_for_user(edit_text);
            } else {
                std::fprintf(stderr,
                             "%s: Befehl mit %zu Zeichen, hoechstens %zu: nicht ausgefuehrt\n",
                             program_name, edit_text.size(), kMaxCommandLength);
                show_notice("Befehl zu lang: " + std::to_string(edit_text.size()) +
                            " Zeichen, hoechstens " + std::to_string(kMaxCommandLength) +
                            ". Nicht ausgefuehrt.");
            }
            latch_buttons();
            break;
        }
        // The Esc key does what "ESC" does, unless a button is held.
        if (escape_typed == 1 && ok_pressed == 0 && esc_pressed == 0) {
            latch_buttons();
            break;
        }
        if (esc_pressed == 1 && !is_left) {
            esc_pressed = 0;
            break;
        }
    }
    HiddenPointer hidden;
    restore_screen();
}
