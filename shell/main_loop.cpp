#include "desktop_state.hpp"
#include "font/font.hpp"
#include "services/services.hpp"

#include <algorithm>

namespace {

bool is_on_icon(int i) {
    const IconPosition at = icon_position(i);
    return at.x < mouse.x && mouse.x < at.x + 32 && at.y < mouse.y && mouse.y < at.y + 32;
}

// The "Ausfueren" button acts on its release, wherever the pointer then is.
void press_run_button() {
    button_held = 1;
    {
        HiddenPointer hidden;
        draw_run_button(true);
    }
    do read_mouse();
    while (mouse.left_down != 0);
    button_held = 0;
    hide_pointer();
    draw_run_button(false);
    run_dialog();
}

// The name box beside the pointer, until the pointer moves. The box is at
// least 187 x 43 and as wide as the name can be drawn (a glyph is at most 8
// pixels and one apart), cut at the screen's right edge: a put where it was
// grabbed brings back exactly what lay there. The block services clip the rest.
void show_icon_name(int i) {
    const int16_t mx = mouse.x;
    const int16_t my = mouse.y;
    const int widest_name = 17 + 9 * static_cast<int>(icon_names[i].size());
    const int right = std::max(mx + 200, std::min(mx + widest_name, 639));
    const ScreenBlock name_box = grab_block(mx + 14, my + 14, static_cast<int16_t>(right), my + 56);
    text_pen.x = static_cast<int16_t>(mx + 17);
    text_pen.y = static_cast<int16_t>(my + 17);
    text_pen.colour = 14;
    text_pen.style = 0;
    draw_text(icon_names[i]);
    do read_mouse();
    while (mouse.x == mx && mouse.y == my);
    HiddenPointer hidden;
    put_block(mx + 14, my + 14, name_box);
    // Letting go of the two buttons, one after the other, is no click.
    latch_buttons();
}

PassEnd run_pass() {
    idle_wait();

    if (button_held == 0 && start_button.area.holds(pass_start) && pass_start.left_down != 0) {
        draw_start_button(true);
        button_held = 1;
        return run_start_menu();
    }
    if (pass_start.left_down == 0 && button_held == 1) {
        draw_start_button(false);
        button_held = 0;
    }

    if (run_button.area.holds(mouse) && mouse.left_down != 0) press_run_button();

    for (int i = 1; i <= icon_count; ++i) {
        if (is_on_icon(i) && mouse.left_down != 0 && mouse.right_down == 0 && left_latch == 0) {
            selected_icon = static_cast<int16_t>(i);
            if (launch_program() == PassEnd::new_pass) return PassEnd::new_pass;
        }
    }
    for (int i = 1; i <= icon_count; ++i) {
        if (is_on_icon(i) && mouse.right_down != 0 && mouse.left_down == 0 && right_latch == 0) {
            menu_latch = 1;
            show_icon_menu();
        }
    }
    for (int i = 1; i <= icon_count; ++i) {
        if (is_on_icon(i) && mouse.left_down != 0 && mouse.right_down != 0) show_icon_name(i);
    }

    text_pen.colour = 0;
    return PassEnd::continue_pass;
}

} // namespace

void main_loop() {
    // Each pass ends either at its last step or early, when an action has
    // restored the desktop and asks for a new pass; either way the next begins.
    for (;;) run_pass();
}
