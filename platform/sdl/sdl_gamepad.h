// Gamepads in the window: SDL's game controller API, with gamepads plugged in and out at any
// time, read into the game's controls (platform/controls) and so into the PC key-downs the game
// reads. The test build's program also has the file-driven virtual gamepad of
// virtual_gamepad.h.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/controls/held_controls.h"
#include "platform/window_core/window_platform.h"

class VirtualGamepad;

class SdlGamepads final : public WindowGamepads {
  public:
    SdlGamepads();
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // Starts SDL's game controller subsystem once SDL runs; the gamepads present then arrive
    // as events. Without it (no joystick support) the window has no gamepads.
    void start();
    void stop();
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

    bool started_ = false;
    std::vector<OpenPad> pads_;
    HeldControls held_;
#if PLUMMET_VIRTUAL_GAMEPAD
    std::unique_ptr<VirtualGamepad> virtual_;
#endif
};
