// Wallpaper and icons: text files of macro-language lines.
#pragma once
#include <cstdint>
#include <string_view>

void draw_image_file(std::string_view path, int16_t x, int16_t y);
