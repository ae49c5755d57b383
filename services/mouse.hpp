// The mouse driver, reached through interrupt 33h by a small machine-code routine.
#pragma once
#include <cstdint>
#include <string>

struct MouseRegisters {
    int16_t buttons = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t left_down = 0;
    int16_t right_down = 0;
};

// build = 1 assembles mouse_stub first (once per run, with function 1).
void mouse_call(int16_t& function, int16_t& buttons, int16_t& x, int16_t& y, int16_t& left_down,
                int16_t& right_down, int16_t build);

// The routine as the first build request assembled it: 57 bytes, empty before.
extern std::string mouse_stub;
