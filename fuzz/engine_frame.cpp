// A DOS program's frame buffer file of any content, and any place of its
// window on it (the first eight bytes: x, y, width, height as the X server
// gives them), scaled to the PC's picture as the window and ctl shot do.
#include "pc/engine_screen.hpp"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
    std::memcpy(&x, data, 2);
    std::memcpy(&y, data + 2, 2);
    std::memcpy(&width, data + 4, 2);
    std::memcpy(&height, data + 6, 2);
    if (width == 0 || height == 0) return 0; // the X server has no empty windows
    static std::vector<uint32_t> picture(640 * 480);
    pc::scale_frame(data + 8, size - 8, pc::EnginePicture{x, y, width, height}, picture.data());
    return 0;
}
