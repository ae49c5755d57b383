#include "desktop_state.hpp"
#include "font/font.hpp"
#include "services/services.hpp"
#include "widgets/widgets.hpp"

#include <string>

std::string icon_tool_command;

namespace {

int16_t menu_x = 0;
int16_t menu_y = 0;

// One pixel right of and below the drawn panels: their left and top bevel
// miss, their right and bottom bevel hit.
bool is_in_entry(int16_t top) {
    return menu_x < mouse.x && mouse.x < menu_x + 82 && top < mouse.y && mouse.y < top + 22;
}

void draw_entry(int16_t top, std::string_view label) {
    draw_panel(menu_x, top, 80);
    text_pen.x = static_cast<int16_t>(menu_x + 2);
    text_pen.y = static_cast<int16_t>(top + 2);
    draw_text(label);
}

// The tool is not told which icon was clicked, only how many there are.
std::string icon_tool_for(std::string_view action) {
    return std::string("icon.exe ") + std::string(action) + " " + std::to_string(icon_count);
}

} // namespace

void show_icon_menu() {
    tap_kept = 0; // the right click that opens it was one
    hide_pointer();
    menu_x = mouse.x;
    menu_y = mouse.y;
    text_pen.style = 0;
    draw_entry(menu_y, "Entfernen");
    draw_entry(static_cast<int16_t>(menu_y + 23), "Umbennen");
    show_pointer();

    for (;;) {
        if (menu_latch == 1 && mouse.right_down == 0) menu_latch = 0;
        read_mouse();
        if (is_in_entry(menu_y) && mouse.left_down != 0) {
            icon_tool_command = icon_tool_for("001");
            run_for_user(install_dir + icon_tool_command);
            reload_desktop(); // the tool may have removed an icon: the numbers move
            latch_buttons();
            break;
        }
        if (is_in_entry(static_cast<int16_t>(menu_y + 23)) && mouse.left_down != 0) {
            menu_latch = 1;
            icon_tool_command = icon_tool_for("002");
            rename_dialog();
            break;
        }
        // Over an icon it opens that icon's menu next, a tap as a held press.
        if (mouse.right_down != 0 && menu_latch == 0) {
            keep_tap();
            break;
        }
        if (escape_typed == 1) { // as the right button closes it
            latch_buttons();
            break;
        }
        // Both buttons pressed together on an icon ask for its name: the right
        // one opened the menu a moment before the left came down. The menu
        // gives way, and the pass goes on to the name box.
        if (menu_latch == 1 && mouse.left_down != 0 && mouse.right_down != 0 && mouse.x == menu_x &&
            mouse.y == menu_y)
            break;
    }
    HiddenPointer hidden;
    restore_screen();
}
