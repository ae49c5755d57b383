#include "desktop_state.hpp"
#include "font/font.hpp"
#include "services/services.hpp"
#include "widgets/widgets.hpp"

namespace {

std::string new_icon_name;
int16_t ok_pressed = 0;
int16_t esc_pressed = 0;

constexpr Field name_field{270, 160, 140};

bool is_in_field() {
    return 269 < mouse.x && mouse.x < 411 && 159 < mouse.y && mouse.y < 178;
}
bool is_in_ok() {
    return 189 < mouse.x && mouse.x < 241 && 199 < mouse.y && mouse.y < 222;
}
bool is_in_esc() {
    return 346 < mouse.x && mouse.x < 399 && 199 < mouse.y && mouse.y < 222;
}

// The interpreter would read these as a redirection or a pipe.
bool is_plain_name(std::string_view name) {
    return name.find_first_of("<>|") == std::string_view::npos;
}

} // namespace

void rename_dialog() {
    hide_pointer();
    restore_screen();
    new_icon_name.clear();

    draw_line_dialog("ICON-Umbenennen", "Neuer Name:", name_field);
    show_pointer();

    for (;;) {
        read_mouse();
        const bool is_left = mouse.left_down != 0;
        if (!is_left) menu_latch = 0;
        if (is_left && is_in_field() && menu_latch == 0 && ok_pressed == 0 && esc_pressed == 0) {
            draw_field(name_field.x, name_field.y, name_field.w);
            text_pen.x = 272;
            text_pen.y = 163;
            const EditEnd end = edit_line(name_field, 9, EditMode::bounded);
            new_icon_name = edit_text;
            if (end == EditEnd::cancelled) {
                latch_buttons(); // a key is no click: a button held now began before
                return;
            }
        }
        if (is_left && is_in_ok() && menu_latch == 0 && esc_pressed == 0) {
            ok_pressed = 1;
            draw_button_pressed(190, 200);
            draw_text_at(207, 203, "Ok");
        }
        if (is_left && is_in_esc() && menu_latch == 0 && ok_pressed == 0) {
            esc_pressed = 1;
            draw_button_pressed(348, 200);
            draw_text_at(360, 203, "ESC");
        }
        // The Esc key does what "ESC" does, unless a button is held.
        if (escape_typed == 1 && ok_pressed == 0 && esc_pressed == 0) {
            latch_buttons();
            return;
        }
        if (esc_pressed == 1 && !is_left) {
            draw_button_raised(348, 200);
            esc_pressed = 0;
            return;
        }
        if (ok_pressed == 1 && !is_left) {
            draw_button_raised(190, 200);
            ok_pressed = 0;
            if (is_plain_name(new_icon_name)) {
                run_for_user(install_dir + icon_tool_command + " " + new_icon_name);
                reload_desktop(); // the tool may have renamed an icon
                latch_buttons();
            }
            return;
        }
    }
}
