// The browser backend: the page's canvas, its key-downs and the page's event loop behind the
// platform interface. The page hands over its canvas as Module.canvas and may set
// Module.onRunEnded.
#pragma once

#include "runtime/platform.h"

// The page's platform, with its key and visibility handlers registered (once).
Platform& attach_web_platform();

// The page's touch buttons held now: bit n for Control n (platform/controls/held_controls.h).
void set_touch_controls(unsigned bits);

// The page's Pause button: the Pause key's hold, ended by the next key-down or button.
void press_pause();

// The page frozen by the browser, or running again: the clock stands still meanwhile, as while
// the page is hidden.
void set_page_frozen(bool frozen);

// Until the player's first key or tap the clock stands still and keys and controls give the run
// nothing: the run's first picture stays up and its time starts with the player.
void set_waiting_for_player(bool waiting);

// Tells the page that a run has ended (Module.onRunEnded).
void report_run_ended();
