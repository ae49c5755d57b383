// Configuration text to numbers, through a scratch file and the number reader.
//
// The number ends at a comma, a blank or the line end; leading blanks are
// skipped. A text holding no number gives 0. A fraction goes to the nearest
// integer, a half to the even neighbour. A number outside -32768..32767 is
// held to the nearer end of that range: a saver interval of 99999 becomes the
// longest interval a 16-bit count can name, not a wrapped or negative one,
// and the desktop keeps running on a mistyped line.
#pragma once
#include <cstdint>
#include <string_view>

// Through C:\temp.dat, which is left holding the text.
void text_to_number(std::string_view text, int16_t& n);
// Through C:\test.tmp, read as a single-precision value; the file is deleted.
void text_to_number_rounded(std::string_view text, int16_t& n);
