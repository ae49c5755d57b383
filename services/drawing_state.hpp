// Inside the service layer: what one program's drawing remembers.
#pragma once
#include "raster.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace services {

struct DrawingState {
    // The pen holds whole pixels; it may stand far off the screen.
    int64_t pen_x = 320;
    int64_t pen_y = 240;
    int colour = 15;
    int scale = 4;                          // a unit is scale / 4 pixels
    int angle_degrees = 0;                  // counter-clockwise, -360..360
    std::vector<std::string> macro_strings; // handle h is macro_strings[h - 1]
    std::unordered_map<std::string, uint16_t> macro_handles;
};

DrawingState& drawing_state();
// Called by reset_program_state(): the pen, colour, scale, rotation and the
// strings registered for X return to their start.
void reset_drawing_state();

} // namespace services
