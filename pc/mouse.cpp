#include "pc/mouse.hpp"

#include "pc/video.hpp"

#include <algorithm>

namespace pc {

void reset(Mouse& m) {
    m.is_shown = 0;
}

void set_position(Mouse& m, int x, int y) {
    m.x = int16_t(std::clamp(x, 0, kScreenWidth - 1));
    m.y = int16_t(std::clamp(y, 0, kScreenHeight - 1));
}

} // namespace pc
