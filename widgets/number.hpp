// Configuration text to numbers, through a scratch file and the number reader.
#pragma once
#include <cstdint>
#include <string_view>

void text_to_number(std::string_view text, int16_t& n);         // through C:\temp.dat
void text_to_number_rounded(std::string_view text, int16_t& n); // through C:\test.tmp
