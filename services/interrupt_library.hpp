// sparkshow's interrupt library: one general interrupt routine, its interrupt
// number patched in before each call, and the mouse operations built on it.
#pragma once
#include <cstdint>
#include <string>

// The code buffer of 100 bytes in the program's data, all 0 until
// load_interrupt_stub fills it with the 53 bytes of the routine.
extern std::string interrupt_stub;

// The reading mouse_poll_cells leaves, shared by the whole program.
struct MouseCells {
    int16_t buttons = 0;
    int16_t column = 0; // x / 8 + 1, to the nearest integer, a half to the even one
    int16_t row = 0;    // y / 8 + 1, likewise
};
extern MouseCells mouse_cells;

void load_interrupt_stub();
// Runs interrupt n with the four registers in and out; returns the AX it left.
int16_t interrupt_call(int16_t n, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
void mouse_reset_text_cursor();      // driver function 0, then the text pointer (function 10)
void mouse_show_hide(int16_t& flag); // 0 hides, else shows; flag becomes 2 or 1
void mouse_poll_cells();
void mouse_wait_change();  // until column, row or buttons differ from the first reading
void mouse_wait_release(); // until no button is down
