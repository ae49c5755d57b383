#include "drawing_state.hpp"
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace services {

namespace {

DrawingState state;

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

// One pixel in all four planes; the address is on the screen.
struct Painter {
    pc::Video& v;
    uint8_t set[4];
    Painter(pc::Video& video, int colour) : v(video) {
        for (int p = 0; p < 4; ++p) set[p] = uint8_t((colour >> p) & 1);
    }
    void operator()(int x, int y) const {
        const int i = y * pc::kBytesPerRow + (x >> 3);
        const uint8_t m = uint8_t(0x80 >> (x & 7));
        for (int p = 0; p < 4; ++p) {
            if (set[p])
                v.planes[p][i] |= m;
            else
                v.planes[p][i] &= uint8_t(~m);
        }
    }
};

} // namespace

DrawingState& drawing_state() {
    return state;
}

void reset_drawing_state() {
    state = DrawingState{};
}

void check_colour(int64_t colour, std::string_view operation) {
    if (colour < 0 || colour > 15)
        error_stop(ErrorCode::illegal_function_call,
                   std::string(operation) + ": colour " + std::to_string(colour));
}

// Bresenham along the major axis u: step i puts the minor axis w at
// q(i) = floor((2·i·m + n − 1) / 2n), exact halves rounding toward the start.
// Clipping only narrows the range of i, so the pixels are those of the whole line.
void raster_line(pc::Video& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int colour) {
    const bool is_steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
    const int64_t u1 = is_steep ? y1 : x1, w1 = is_steep ? x1 : y1;
    const int64_t du = is_steep ? y2 - y1 : x2 - x1, dw = is_steep ? x2 - x1 : y2 - y1;
    const int64_t su = du < 0 ? -1 : 1, sw = dw < 0 ? -1 : 1;
    const int64_t n = std::llabs(du), m = std::llabs(dw);
    const int64_t u_size = is_steep ? pc::kScreenHeight : pc::kScreenWidth;
    const int64_t w_size = is_steep ? pc::kScreenWidth : pc::kScreenHeight;

    int64_t lo = su > 0 ? -u1 : u1 - (u_size - 1);
    int64_t hi = su > 0 ? u_size - 1 - u1 : u1;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, n);
    const int64_t q_lo = sw > 0 ? -w1 : w1 - (w_size - 1);
    const int64_t q_hi = sw > 0 ? w_size - 1 - w1 : w1;
    if (m == 0) {
        if (q_lo > 0 || q_hi < 0) return;
    } else {
        lo = std::max(lo, ceil_div(2 * n * q_lo - n + 1, 2 * m));
        hi = std::min(hi, floor_div(2 * n * q_hi + n, 2 * m));
    }
    if (lo > hi) return;

    const Painter paint(v, colour);
    const int64_t two_n = 2 * n;
    const int64_t numerator = 2 * lo * m + n - 1;
    int64_t q = n == 0 ? 0 : numerator / two_n;
    int64_t r = n == 0 ? 0 : numerator % two_n;
    for (int64_t i = lo; i <= hi; ++i) {
        const int64_t u = u1 + su * i, w = w1 + sw * q;
        if (is_steep)
            paint(int(w), int(u));
        else
            paint(int(u), int(w));
        r += 2 * m;
        if (r >= two_n) {
            r -= two_n;
            ++q;
        }
    }
}

void raster_box(pc::Video& v, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int left = int(std::max<int64_t>(x1, 0));
    const int right = int(std::min<int64_t>(x2, pc::kScreenWidth - 1));
    const int top = int(std::max<int64_t>(y1, 0));
    const int bottom = int(std::min<int64_t>(y2, pc::kScreenHeight - 1));
    if (left > right || top > bottom) return;

    const int first = left >> 3, last = right >> 3;
    const uint8_t left_mask = uint8_t(0xFF >> (left & 7));
    const uint8_t right_mask = uint8_t(0xFF << (7 - (right & 7)));
    for (int p = 0; p < 4; ++p) {
        const uint8_t fill = (colour >> p) & 1 ? 0xFF : 0x00;
        uint8_t* plane = v.planes[p];
        if (left == 0 && right == pc::kScreenWidth - 1) {
            std::memset(plane + top * pc::kBytesPerRow, fill,
                        size_t(bottom - top + 1) * pc::kBytesPerRow);
            continue;
        }
        for (int y = top; y <= bottom; ++y) {
            uint8_t* row = plane + y * pc::kBytesPerRow;
            auto put = [fill](uint8_t& byte, uint8_t mask) {
                byte = uint8_t((byte & ~mask) | (fill & mask));
            };
            if (first == last) {
                put(row[first], left_mask & right_mask);
                continue;
            }
            put(row[first], left_mask);
            std::memset(row + first + 1, fill, size_t(last - first - 1));
            put(row[last], right_mask);
        }
    }
}

} // namespace services

using services::drawing_state;

// Off the screen there is no pixel: -1.
int16_t read_pixel(int16_t x, int16_t y) {
    services::step();
    if (x < 0 || y < 0 || x >= pc::kScreenWidth || y >= pc::kScreenHeight) return -1;
    return int16_t(pc::pixel(services::machine().video, x, y));
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    services::step();
    services::check_colour(colour, "draw_line");
    pc::MachineBlock& b = services::machine();
    services::raster_line(b.video, x1, y1, x2, y2, colour);
    drawing_state().colour = colour;
    pc::notify_video(b);
}

void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    services::step();
    services::check_colour(colour, "fill_box");
    pc::MachineBlock& b = services::machine();
    services::raster_box(b.video, x1, y1, x2, y2, colour);
    pc::notify_video(b);
}

void set_pen(int16_t x, int16_t y) {
    services::step();
    pc::MachineBlock& b = services::machine();
    services::plot(b.video, x, y, 15);
    services::DrawingState& s = drawing_state();
    s.pen_x = x;
    s.pen_y = y;
    s.colour = 15;
    pc::notify_video(b);
}
