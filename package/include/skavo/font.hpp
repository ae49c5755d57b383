// Skavo's captured font and draw_text, for programs built outside its tree.
#pragma once
#include "font/font.hpp"
