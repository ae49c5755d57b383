// Turning video memory into a host picture: the VGA palette, the four planes
// composed into ARGB pixels, and the mouse pointer drawn on top.
#pragma once
#include "pc/video.hpp"

#include <cstdint>

namespace pc {

extern const uint32_t kVgaPalette[16]; // 0xAARRGGBB

// All 640 x 480 pixels of v into argb, row by row; with AVX2 where the CPU has it.
void compose_frame(const Video& v, uint32_t* argb);
// Only rows first to end (exclusive), into the same places of a whole picture.
void compose_rows(const Video& v, uint32_t* argb, int first, int end);
// The same without vector instructions, which compose_frame falls back to.
void compose_frame_by_tables(const Video& v, uint32_t* argb);
void compose_rows_by_tables(const Video& v, uint32_t* argb, int first, int end);

// The standard arrow with its tip at (x, y), over a 640 x 480 picture, clipped.
void draw_pointer(uint32_t* argb, int x, int y);
inline constexpr int kPointerRows = 19; // the arrow's height

} // namespace pc
