#include "services/pixels.hpp"

#include "pc/frame.hpp"
#include "pc/machine.hpp"
#include "raster.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

namespace services {

void paint_pixel(int x, int y, int colour) {
    // A glyph is many pixels: only a wrong colour pays for the check's call.
    if (colour < 0 || colour > 15) check_colour(colour, "fill_box");
    plot(machine().video, x, y, colour);
}

void note_painted() {
    pc::notify_video(machine());
}

std::vector<uint8_t> screen_colours() {
    const pc::Video& v = machine().video;
    std::vector<uint8_t> colours(size_t(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            colours[size_t(y) * kScreenWidth + size_t(x)] = uint8_t(pc::pixel(v, x, y));
    return colours;
}

std::vector<uint32_t> screen_picture() {
    std::vector<uint32_t> argb(size_t(kScreenWidth) * kScreenHeight);
    pc::compose_frame(machine().video, argb.data());
    return argb;
}

} // namespace services
