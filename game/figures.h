// The four figures of the descent, each a fixed list of drawing calls around a reference
// point: the jumper, the open canopy, a cloud and an obstacle. The landing act draws the
// jumper and the canopy too.
#pragma once

#include <cstdint>

void draw_jumper(int16_t x, int16_t y);
void draw_canopy(int16_t x, int16_t y);
void draw_cloud(int16_t left_x, int16_t y);
void draw_obstacle(int16_t x, int16_t y);
