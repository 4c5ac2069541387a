// Gamepads in the window: SDL's game controller API, with gamepads plugged in and out at any
// time, read into the game's controls (platform/controls) and so into the PC key-downs the game
// reads. SDL's code starts only once a gamepad appears (pad_watch.h). The test build's program
// also has the file-driven virtual gamepad of virtual_gamepad.h, whose plugging in starts it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/controls/held_controls.h"
#include "platform/sdl/pad_watch.h"
#include "platform/window_core/window_platform.h"

class VirtualGamepad;

class SdlGamepads final : public WindowGamepads {
  public:
    SdlGamepads();
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // Once SDL runs: starts SDL's game controller subsystem when a gamepad is there, or when
    // there is no cheaper way to notice one; else watches for one, and starts it when one
    // appears. The gamepads present then arrive as events. Without the subsystem (no joystick
    // support) the window has no gamepads.
    void start();
    void stop();
    // Whether SDL's game controller subsystem runs.
    bool sdl_started() const { return sdl_started_; }
    // Takes one of SDL's events if it is a gamepad's (plugged in, out, a button, an axis);
    // false for any other.
    bool take_event(const SDL_Event& event);
    // Sends the key-downs that the held controls have due at now_ns to keys; true when there
    // were any.
    bool send_keys(int64_t now_ns, KeySink& keys) override;
    // When a wait must look again: at the next repeat of a held direction (into the queue that
    // keys fills), and soon while a gamepad is open, whose input SDL reads only when its events
    // are pumped. kNoDeadline when nothing is due.
    int64_t next_look_ns(int64_t now_ns, const KeySink& keys) const override;
    // Whether SDL's events must be pumped even when the X connection brings nothing.
    bool need_pumping() const;

  private:
    struct OpenPad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        PadControls controls;
    };
    void open(int device_index);
    void close(SDL_JoystickID id);
    bool start_sdl();
    void watch(int64_t now_ns);

    bool started_ = false;      // start() was called, and stop() not since
    bool sdl_started_ = false;  // SDL's subsystem runs
    bool watching_ = false;     // for a gamepad to appear
    int64_t next_watch_ns_ = 0;
    PadWatch watch_;
    std::vector<OpenPad> pads_;
    HeldControls held_;
#if PLUMMET_VIRTUAL_GAMEPAD
    std::unique_ptr<VirtualGamepad> virtual_;
#endif
};
