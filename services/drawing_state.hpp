// Inside the service layer: what one program's drawing remembers, and the
// raster routines behind the public drawing services.
#pragma once
#include "pc/video.hpp"

#include <cstdint>
#include <string>
#include <string_view>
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
    // The glyph slot draw_text selected last; the font above keeps it here so
    // that it is forgotten with the rest of a program's state.
    int16_t last_glyph_slot = 0;
};

DrawingState& drawing_state();
// Called by reset_program_state(): the pen, colour, scale, rotation, the
// strings registered for X and the last glyph slot return to their start.
void reset_drawing_state();

// Stops with "Unzulässiger Funktionsaufruf" unless 0 <= colour <= 15.
void check_colour(int64_t colour, std::string_view operation);

// The raster routines clip; they neither step nor notify.
inline void plot(pc::Video& v, int64_t x, int64_t y, int colour) {
    if (x < 0 || y < 0 || x >= pc::kScreenWidth || y >= pc::kScreenHeight) return;
    pc::set_pixel(v, int(x), int(y), colour);
}
// Coordinates within +-2^28, so that no product of the clipping overflows.
void raster_line(pc::Video& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int colour);
void raster_box(pc::Video& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int colour);
inline constexpr int64_t kCoordinateLimit = int64_t(1) << 28;

} // namespace services
