// The title act: the face picture on white for a second, then the aircraft crossing the sky
// with the small figure dropping from it.
#pragma once

#include <cstdint>

// The face on the white screen, drawn over whatever is there.
void draw_title_picture();
void draw_aircraft(int16_t x, int16_t color);
void play_title();
