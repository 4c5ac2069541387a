// The browser backend, run in the page's worker: the canvas the page handed over, the key-downs,
// controls and visibility the page sends, and the worker's event loop behind the platform
// interface. The worker's glue sets Module.canvas and may set Module.onFrameShown and
// Module.onRunEnded.
#pragma once

#include <optional>
#include <string_view>

#include "platform/controls/held_controls.h"
#include "platform/scaling/scale_mode.h"
#include "platform/web/web_keys.h"
#include "runtime/platform.h"

// The page's platform (made once).
Platform& web_platform();

// A key-down on the page's canvas: KeyboardEvent's code, key and modifiers.
void take_key_down(std::string_view code, std::string_view key, WebModifiers modifiers);

// What the gamepad in a slot (0 to 3, the Gamepad API's index) holds now, or none there.
void set_pad(int slot, std::optional<PadReading> reading);

// The page hidden, or shown again, at the page's time at_ms (emscripten_get_now's clock): the
// clock stands still meanwhile.
void set_page_hidden(bool hidden, double at_ms);

// The page's touch buttons held now: bit n for Control n (platform/controls/held_controls.h).
void set_touch_controls(unsigned bits);

// The page's Pause button: the Pause key's hold, ended by the next key-down or button.
void press_pause();

// The page frozen by the browser, or running again, at the page's time at_ms: the clock stands
// still meanwhile, as while the page is hidden.
void set_page_frozen(bool frozen, double at_ms);

// Until the player's first key or tap the clock stands still and keys and controls give the run
// nothing: the run's first picture stays up and its time starts with the player.
void set_waiting_for_player(bool waiting);

// The canvas's size in device pixels, as the page lays it out (whole pixels, at most 4096 a
// side): the picture is scaled to it, 4:3 and letterboxed, and drawn again at once.
void set_canvas_size(int width_px, int height_px);

// How the picture is scaled to the canvas: area weighting (the default) or nearest neighbour.
void set_scale(ScaleMode mode);

// Tells the worker's glue that a run has ended (Module.onRunEnded).
void report_run_ended();

// Tells the worker's glue where a replay stands (Module.onReplayPosition): the time reached and
// the whole length in milliseconds, the frame shown, the pace as a power of two, and whether it
// is paused.
void report_replay_position(double at_ms, double length_ms, int frame, int speed_log2, bool paused);

// Ends the running wait at once, so that it looks afresh at what changed (a replay moved).
void wake_wait();
