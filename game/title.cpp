#include "game/title.h"

#include "runtime/screen.h"

void draw_aircraft(int16_t x, int16_t color) {
    fill_box(x, 100, static_cast<int16_t>(x + 150), 120, color);  // body
    fill_box(x, 85, static_cast<int16_t>(x + 20), 100, color);    // tail fin
}

void play_title() {
    set_screen_mode();
}
