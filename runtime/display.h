// The run's display: the platform's, opened by the run's first set_screen_mode, shown a frame at
// the start of every wait, and closed at the end so that nothing of the picture stays.
#pragma once

#include "runtime/frame.h"

class Platform;

// The platform whose display the run uses; the display starts closed.
void attach_display(Platform& platform);
void detach_display();

// Opens the display once; false when there is none.
bool open_display_once();
// Shows the frame when the display is open.
void show_frame(const Frame& frame);
// Closes the display when it is open.
void close_display_once();
