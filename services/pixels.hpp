// The screen pixel by pixel, for a layer above that paints as the drawing
// services do (the font's glyphs) and for a tool that takes the screen whole.
#pragma once
#include <cstdint>
#include <vector>

namespace services {

// One pixel as fill_box of it paints it: the colour checked as fill_box
// checks it, off the screen nothing. It neither steps nor tells the window:
// note_painted does that once after a run of them.
void paint_pixel(int x, int y, int colour);
void note_painted();

// Every pixel's colour (0..15), kScreenWidth x kScreenHeight, row by row.
std::vector<uint8_t> screen_colours();
// The screen as a host picture in the VGA palette (0xAARRGGBB), row by row,
// without the mouse pointer.
std::vector<uint32_t> screen_picture();

} // namespace services
