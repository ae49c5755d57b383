// Pixel sets and a textbook line for the drawing tests.
#pragma once
#include "tests/support/headless.hpp"

#include <cstdlib>
#include <set>
#include <utility>

using Points = std::set<std::pair<int, int>>;

// The textbook Bresenham loop over every point, keeping those on the screen.
inline Points reference_line(int x1, int y1, int x2, int y2) {
    Points out;
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const bool steep = dy > dx;
    const int n = steep ? dy : dx, m = steep ? dx : dy;
    int x = x1, y = y1, d = 2 * m - n;
    for (int i = 0; i <= n; ++i) {
        if (x >= 0 && y >= 0 && x < 640 && y < 480) out.insert({x, y});
        if (d > 0) {
            (steep ? x : y) += steep ? sx : sy;
            d -= 2 * n;
        }
        d += 2 * m;
        (steep ? y : x) += steep ? sy : sx;
    }
    return out;
}

inline Points lit_pixels(const pc::Video& v, int colour) {
    Points out;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (pc::pixel(v, x, y) == colour) out.insert({x, y});
    return out;
}
