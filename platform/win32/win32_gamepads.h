// Gamepads in the Win32 window: XInput's four slots read as the waits look, into the game's
// controls (xinput_pad.h) and so into the PC key-downs the game reads, by the one repeat rule of
// platform/controls. XInput is loaded when the window opens (xinput1_4.dll, else
// xinput9_1_0.dll); a Windows without it has a window without gamepads. An empty slot is asked
// about seldom, and often only for a while after the system tells of a device plugged in or out
// (WM_DEVICECHANGE), so that a window without gamepads spends next to nothing on them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/controls/held_controls.h"
#include "platform/window_core/window_platform.h"

class Win32Gamepads final : public WindowGamepads {
  public:
    // Loads XInput; false when there is none (the window then has no gamepads).
    bool start();
    void stop();
    // A device was plugged in or out at now_ns: the empty slots are asked at once, and often
    // for a while.
    void devices_changed(int64_t now_ns);
    // Reads the slots that are due and sends the key-downs the held controls have due at now_ns
    // to keys; true when there were any.
    bool send_keys(int64_t now_ns, KeySink& keys) override;
    // When a wait must look again: soon while a gamepad is connected (XInput has no events),
    // now and then for one plugged in, and at the next repeat of a held direction.
    int64_t next_look_ns(int64_t now_ns, const KeySink& keys) const override;

  private:
    static constexpr int kSlots = 4;  // XUSER_MAX_COUNT
    struct Slot {
        bool connected = false;
        int64_t next_look_ns = 0;
        PadControls controls;
        ControlSet held;
    };
    void* module_ = nullptr;     // HMODULE
    void* get_state_ = nullptr;  // XInputGetState
    std::array<Slot, kSlots> slots_{};
    int64_t often_until_ns_ = 0;  // empty slots are asked often until then
    HeldControls held_;
};
