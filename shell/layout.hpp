// What the desktop's tables hold and where it draws their icons; the installation
// check reads the tables by the same rules.
#pragma once
#include <cstdint>

inline constexpr int system_room = 100;
inline constexpr int icon_room = 96;
inline constexpr int start_room = 39;
inline constexpr int16_t entry_limit = 19; // entries that fit above the task bar

struct IconPosition {
    int16_t x;
    int16_t y;
};
constexpr IconPosition icon_position(int i) {
    return {static_cast<int16_t>(10 + 50 * ((i - 1) % 12)),
            static_cast<int16_t>(10 + 50 * ((i - 1) / 12))};
}
