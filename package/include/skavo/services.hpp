// Skavo's service layer for programs built outside its tree: screen and text
// grid, drawing and the macro language, blocks and memory images, keyboard,
// clock, random, the timer event, files, running programs, the error stop and
// the mouse driver.
#pragma once
#include "services/errors.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"
