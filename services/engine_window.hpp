// What the PC's window and a real DOS program's engine know of each other:
// where the window shows the PC on the host's screen, so that the engine's
// own window opens exactly over it, and whether the engine's window is up,
// which takes mouse and keys from the PC's.
#pragma once

namespace services {

struct WindowPlace {
    int x = 0; // the picture's top left, in host screen pixels
    int y = 0;
    int scale = 0; // host pixels per PC pixel; 0 with no window
    bool is_fullscreen = false;
};
WindowPlace window_place();

// The engine starts, with a window of its own over the PC's (is_shown) or
// without one; while it shows one, the PC's window takes no input.
void note_engine_start(bool is_shown);
// The engine ended: the PC's window takes mouse and keys again and shows its
// picture anew.
void note_engine_end();

} // namespace services
