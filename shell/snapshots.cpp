#include "desktop_state.hpp"
#include "widgets/snapshot.hpp"

void save_screen() {
    save_screen(install_dir + "test");
}

void restore_screen() {
    restore_screen(install_dir + "test");
}

// deskalt's second set, under the bare name in the current directory. Nothing
// reads it back.
void save_screen_here() {
    save_screen("test");
}
