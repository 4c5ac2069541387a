// The browser backend: the page's canvas, its key-downs and the page's event loop behind the
// platform interface. The page hands over its canvas as Module.canvas and may set
// Module.onRunEnded.
#pragma once

#include "runtime/platform.h"

// The page's platform, with its key and visibility handlers registered (once).
Platform& attach_web_platform();

// The page's touch buttons held now: bit n for Control n (platform/controls/held_controls.h).
void set_touch_controls(unsigned bits);

// Tells the page that a run has ended (Module.onRunEnded).
void report_run_ended();
