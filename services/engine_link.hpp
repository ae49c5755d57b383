// What a program that hands a real DOS program to the emulator engine needs
// of the PC: the engine's home, the link the window
// and ctl follow while the program runs, and the text screen as DOS keeps one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace services {

// The engine's home: the directory of this PC's engine, beside its machine file.
std::string engine_home();

// This process runs a DOS program (or no longer): the window and ctl follow it.
void set_engine_program(bool is_running);
uint32_t engine_break_requests(); // Ctrl+Break / Ctrl+C sent to the engine so far

// The PC's text grid as DOS's text screen holds it: a character and an
// attribute (background << 4 | foreground) per cell, rows of 80. The PC's own
// text, colour 15 on 0, is DOS's 07; a cell that shows no character (a
// picture's) is a blank.
struct TextScreen {
    static constexpr int kColumns = 80;
    int rows = 0;
    std::vector<uint8_t> cells; // character, attribute, row by row
    int cursor_row = 1;         // from 1
    int cursor_column = 1;
};
// rows of the grid from top (from 1), with the PC's cursor.
TextScreen read_text_screen(int top, int rows);
// Drawn at rows from top, the cursor set where the screen has it.
void show_text_screen(const TextScreen& screen, int top);
int text_rows(); // of the PC's grid

} // namespace services
