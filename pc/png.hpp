// PNG files of a host picture (screenshots).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// Why a picture may not be written at path, if it may not: only a missing
// path or a regular file that is no PC's machine file is replaced, never a
// device, a FIFO, a directory, a link or another PC's live block.
std::optional<std::string> refuse_picture_destination(const std::string& path);

// argb rows of width pixels (0xAARRGGBB), written as 8-bit RGB, onto a
// destination that refuse_picture_destination allows. Returns why the file
// was not written, if it was not.
std::optional<std::string> write_png(const std::string& path, const uint32_t* argb, int width,
                                     int height);

struct PngPicture {
    std::string error{};          // empty when read
    std::vector<uint32_t> argb{}; // 0xFFRRGGBB, row by row (alpha dropped)
    int width = 0;
    int height = 0;
};
PngPicture read_png(const std::string& path);

// Where the window's screenshots go: Skavo in the user's picture directory,
// $XDG_PICTURES_DIR (from the environment, else from user-dirs.dirs in
// $XDG_CONFIG_HOME or ~/.config), else ~/Pictures. Never the current
// directory: a relative setting is ignored. Not made here.
std::string screenshot_directory();

} // namespace pc
