// Names and words as DOS reads them: only a..z and A..Z have a case; every
// other byte, code page 437 past 127 too, stands for itself.
#pragma once
#include <string>
#include <string_view>

namespace pc {

char upper(char c); // a..z made A..Z
std::string upper_text(std::string_view s);
char lower(char c); // A..Z made a..z
std::string lower_text(std::string_view s);
bool same_without_case(std::string_view a, std::string_view b);

// Whether the last component of a path ("C:\DIR.X\NAME") has a dot.
bool has_extension(std::string_view name);

// Without blanks, tabs and carriage returns at either end.
std::string trim(std::string_view s);

} // namespace pc
