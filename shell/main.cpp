/*
 * Hands control to start_desktop, which sets up and runs the desktop.
 */
#include "desktop_state.hpp"

int main() {
    start_desktop();
}
