// The screen as four plane files base + ".GR1" .. ".GR4".
#pragma once
#include <string_view>

void save_screen(std::string_view base);
void restore_screen(std::string_view base);
