// The raster routines behind the public drawing services, for a layer above
// that paints pixel by pixel as they do.
#pragma once
#include "pc/video.hpp"

#include <cstdint>
#include <string_view>

namespace services {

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
