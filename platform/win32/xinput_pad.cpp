#include "platform/win32/xinput_pad.h"

namespace {

constexpr float kThumbFull = 32767.0f;

bool pressed(const XInputGamepad& pad, XInputButton button) {
    return (pad.buttons & static_cast<uint16_t>(button)) != 0;
}

}  // namespace

PadReading xinput_pad_reading(const XInputGamepad& pad) {
    // -32768 is a hair past full left; it reads as full left, as SDL's axes do.
    const float stick_x = pad.thumb_lx < -32767 ? -1.0f : pad.thumb_lx / kThumbFull;
    return {.dpad_left = pressed(pad, XInputButton::dpad_left),
            .dpad_right = pressed(pad, XInputButton::dpad_right),
            .south = pressed(pad, XInputButton::a),
            .east = pressed(pad, XInputButton::b),
            .west = pressed(pad, XInputButton::x),
            .stick_x = stick_x};
}
