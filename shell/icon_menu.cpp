#include "shell/desktop_state.hpp"

// The menu's entries come with the dialogs. Until then the menu only lets the
// right button that opened it come up and closes as the real one does.
void show_icon_menu() {
    while (menu_latch == 1) {
        if (mouse.right_down == 0)
            menu_latch = 0;
        else
            read_mouse();
    }
    HiddenPointer hidden;
    restore_screen();
}
