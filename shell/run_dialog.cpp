#include "shell/desktop_state.hpp"

// Entered with the pointer hidden. The dialog's window and field come with the
// dialogs; until then it closes at once, as the real one does after "ESC".
void run_dialog() {
    hide_pointer();
    restore_screen();
    show_pointer();
}
