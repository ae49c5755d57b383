// Wallpaper and icons: text files of macro-language lines.
#pragma once
#include <cstdint>
#include <string_view>

void draw_image_file(std::string_view path, int16_t x, int16_t y);
// The same, keeping in line_number the line being read or drawn (from 1; 0
// while the file is opened), so that a caller that goes on after an error
// stop knows where the file was refused.
void draw_image_file(std::string_view path, int16_t x, int16_t y, int& line_number);
