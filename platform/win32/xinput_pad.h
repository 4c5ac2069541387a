// A gamepad's state as XInput reports it (XINPUT_GAMEPAD: the button bits and the sticks), read
// as the standard layout of platform/controls, so that the Win32 window's gamepads steer by the
// same rule as the SDL window's. Plain C++ without Windows' headers, so the native tests cover it.
#pragma once

#include <cstdint>

#include "platform/controls/held_controls.h"

// XINPUT_GAMEPAD's fields, as XInputGetState fills them.
struct XInputGamepad {
    uint16_t buttons = 0;  // wButtons: XInputButton bits
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    int16_t thumb_lx = 0;  // -32768 (full left) to 32767 (full right)
    int16_t thumb_ly = 0;
    int16_t thumb_rx = 0;
    int16_t thumb_ry = 0;
};

// The button bits of wButtons (Windows' XINPUT_GAMEPAD_ values).
enum class XInputButton : uint16_t {
    dpad_up = 0x0001,
    dpad_down = 0x0002,
    dpad_left = 0x0004,
    dpad_right = 0x0008,
    start = 0x0010,
    back = 0x0020,
    left_thumb = 0x0040,
    right_thumb = 0x0080,
    left_shoulder = 0x0100,
    right_shoulder = 0x0200,
    a = 0x1000,
    b = 0x2000,
    x = 0x4000,
    y = 0x8000,
};

// The standard reading of the state: A is south, B east, X west; the left stick's x from -1 to 1.
PadReading xinput_pad_reading(const XInputGamepad& pad);
