#include "shell/desktop_state.hpp"
#include "widgets/snapshot.hpp"

void save_screen() {
    save_screen(install_dir + "test");
}

void restore_screen() {
    restore_screen(install_dir + "test");
}
