#include "desktop_state.hpp"
#include "services/services.hpp"

namespace {

int16_t ok_pressed = 0;
int16_t esc_pressed = 0;

// The buttons take one row less than in the rename dialog.
constexpr LineDialog dialog{
    "Ausfueren",
    "Datei:",
    {{220, 160, 190}, 222, 162, 25, EditMode::scrolling, {219, 159, 411, 178}},
    {190, 200, 207, 203, "Ok", {189, 199, 241, 221}},
    {348, 200, 360, 203, "ESC", {346, 199, 399, 221}},
};

} // namespace

// Entered with the pointer hidden.
void run_dialog() {
    esc_pressed = 0;
    edit_text.clear();

    draw_line_dialog(dialog);
    show_pointer();

    for (;;) {
        read_mouse();
        const bool is_left = mouse.left_down != 0;
        if (is_left && dialog.field.area.holds(mouse)) {
            if (edit_field(dialog.field) == EditEnd::cancelled) {
                latch_buttons(); // a key is no click: a button held now began before
                break;
            }
        }
        if (is_left && dialog.ok.area.holds(mouse) && esc_pressed == 0) {
            draw_pressed(dialog.ok);
            ok_pressed = 1;
        }
        if (is_left && dialog.esc.area.holds(mouse) && ok_pressed == 0) {
            esc_pressed = 1;
            draw_pressed(dialog.esc);
        }
        if (ok_pressed == 1 && !is_left) {
            ok_pressed = 0;
            run_for_user(edit_text);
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
