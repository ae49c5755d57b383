// The bevelled shapes of every window, button, panel and field.
#pragma once
#include <cstdint>

void draw_window(int16_t x, int16_t y, int16_t w, int16_t h);
void draw_field(int16_t x, int16_t y, int16_t w);
void draw_panel(int16_t x, int16_t y, int16_t w);
void draw_button_raised(int16_t x, int16_t y);
void draw_button_pressed(int16_t x, int16_t y);
void draw_small_frame_raised(int16_t x, int16_t y);
void draw_small_frame_pressed(int16_t x, int16_t y);
