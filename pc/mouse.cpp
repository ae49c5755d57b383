#include "pc/mouse.hpp"

namespace pc {

void reset(Mouse& m) {
    m.is_shown = 0;
    m.has_driver = 1;
}

} // namespace pc
