// PNG files of a host picture (screenshots).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// argb rows of width pixels (0xAARRGGBB), written as 8-bit RGB. On failure
// returns false and, when error is given, says why.
bool write_png(const std::string& path, const uint32_t* argb, int width, int height,
               std::string* error);

// The picture of a PNG file as 0xFFRRGGBB pixels (alpha dropped).
bool read_png(const std::string& path, std::vector<uint32_t>& argb, int& width, int& height,
              std::string* error);

} // namespace pc
