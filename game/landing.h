// The landing act after a fully slowed arrival: the jumper sinks under the open canopy onto
// the green ground, then "You survived!" and the program's end.
#pragma once

#include <cstdint>

// One landing step's drawing: the canopy and jumper at landing_y; then, after the step's pause,
// the erasing circle and paint in the background colour.
void draw_landing_figures(int16_t landing_y);
void erase_landing_figures(int16_t landing_y);

[[noreturn]] void play_landing();
