#include "desktop_state.hpp"
#include "services/services.hpp"
#include "widgets/widgets.hpp"

namespace {

std::string new_icon_name;
int16_t ok_pressed = 0;
int16_t esc_pressed = 0;

constexpr LineDialog dialog{
    "ICON-Umbenennen",
    "Neuer Name:",
    {{270, 160, 140}, 272, 163, 9, EditMode::bounded, {269, 159, 411, 178}},
    {190, 200, 207, 203, "Ok", {189, 199, 241, 222}},
    {348, 200, 360, 203, "ESC", {346, 199, 399, 222}},
};

// The interpreter would read these as a redirection or a pipe.
bool is_plain_name(std::string_view name) {
    return name.find_first_of("<>|") == std::string_view::npos;
}

} // namespace

void rename_dialog() {
    hide_pointer();
    restore_screen();
    new_icon_name.clear();

    draw_line_dialog(dialog);
    show_pointer();

    for (;;) {
        read_mouse();
        const bool is_left = mouse.left_down != 0;
        if (!is_left) menu_latch = 0;
        if (is_left && dialog.field.area.holds(mouse) && menu_latch == 0 && ok_pressed == 0 &&
            esc_pressed == 0) {
            const EditEnd end = edit_field(dialog.field);
            new_icon_name = edit_text;
            if (end == EditEnd::cancelled) {
                latch_buttons(); // a key is no click: a button held now began before
                return;
            }
        }
        if (is_left && dialog.ok.area.holds(mouse) && menu_latch == 0 && esc_pressed == 0) {
            ok_pressed = 1;
            draw_pressed(dialog.ok);
        }
        if (is_left && dialog.esc.area.holds(mouse) && menu_latch == 0 && ok_pressed == 0) {
            esc_pressed = 1;
            draw_pressed(dialog.esc);
        }
        // The Esc key does what "ESC" does, unless a button is held.
        if (escape_typed == 1 && ok_pressed == 0 && esc_pressed == 0) {
            latch_buttons();
            return;
        }
        if (esc_pressed == 1 && !is_left) {
            draw_button_raised(dialog.esc.x, dialog.esc.y);
            esc_pressed = 0;
            return;
        }
        if (ok_pressed == 1 && !is_left) {
            draw_button_raised(dialog.ok.x, dialog.ok.y);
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
