// The Win32 window's gamepads: XInput's state (button bits and the left stick) read into the
// game's controls, by the standard layout and the stick's dead zone of platform/controls.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/controls/held_controls.h"
#include "platform/win32/xinput_pad.h"

namespace {

ControlSet set_of(std::initializer_list<Control> controls) {
    ControlSet set;
    for (const Control control : controls)
        set = set.with(control);
    return set;
}

uint16_t bits(std::initializer_list<XInputButton> buttons) {
    unsigned all = 0;
    for (const XInputButton button : buttons)
        all |= static_cast<unsigned>(button);
    return static_cast<uint16_t>(all);
}

XInputGamepad pad(std::initializer_list<XInputButton> buttons, int16_t thumb_lx = 0) {
    XInputGamepad state;
    state.buttons = bits(buttons);
    state.thumb_lx = thumb_lx;
    return state;
}

using B = XInputButton;
using C = Control;

// Windows' own values of the bits (XINPUT_GAMEPAD_DPAD_LEFT and the rest, in xinput.h).
TEST(XInputPad, ButtonBitsAreWindowsOwn) {
    EXPECT_EQ(static_cast<uint16_t>(B::dpad_left), 0x0004);
    EXPECT_EQ(static_cast<uint16_t>(B::dpad_right), 0x0008);
    EXPECT_EQ(static_cast<uint16_t>(B::a), 0x1000);
    EXPECT_EQ(static_cast<uint16_t>(B::b), 0x2000);
    EXPECT_EQ(static_cast<uint16_t>(B::x), 0x4000);
    EXPECT_EQ(static_cast<uint16_t>(B::y), 0x8000);
}

// One state read by a gamepad seen for the first time (the stick at rest before it).
TEST(XInputPad, StatesGiveTheStandardControls) {
    const struct {
        const char* what;
        XInputGamepad state;
        ControlSet held;
    } cases[] = {
        {"nothing", pad({}), {}},
        {"d-pad left", pad({B::dpad_left}), set_of({C::steer_left})},
        {"d-pad right", pad({B::dpad_right}), set_of({C::steer_right})},
        {"both d-pad sides", pad({B::dpad_left, B::dpad_right}),
         set_of({C::steer_left, C::steer_right})},
        {"A opens", pad({B::a}), set_of({C::open})},
        {"B cuts", pad({B::b}), set_of({C::cut})},
        {"X cuts", pad({B::x}), set_of({C::cut})},
        {"B and X: one cut", pad({B::b, B::x}), set_of({C::cut})},
        {"Y, Start, Back, shoulders, thumbs, up, down do nothing",
         pad({B::y, B::start, B::back, B::left_shoulder, B::right_shoulder, B::left_thumb,
              B::right_thumb, B::dpad_up, B::dpad_down}),
         {}},
        {"A with d-pad left", pad({B::a, B::dpad_left}), set_of({C::open, C::steer_left})},
        {"every button", pad({B::dpad_left, B::dpad_right, B::a, B::b, B::x, B::y}),
         set_of({C::steer_left, C::steer_right, C::open, C::cut})},
        {"stick full left", pad({}, -32768), set_of({C::steer_left})},
        {"stick full right", pad({}, 32767), set_of({C::steer_right})},
        {"stick half left", pad({}, -16384), set_of({C::steer_left})},
        {"stick just inside the dead zone", pad({}, -16383), {}},
        {"stick a little right", pad({}, 8000), {}},
        {"stick right with A", pad({B::a}, 30000), set_of({C::steer_right, C::open})},
    };
    for (const auto& c : cases) {
        PadControls controls;
        EXPECT_EQ(controls.read(xinput_pad_reading(c.state)), c.held) << c.what;
    }
}

TEST(XInputPad, TheStickReadsFromMinusOneToOne) {
    EXPECT_FLOAT_EQ(xinput_pad_reading(pad({}, -32768)).stick_x, -1.0f);
    EXPECT_FLOAT_EQ(xinput_pad_reading(pad({}, 32767)).stick_x, 1.0f);
    EXPECT_FLOAT_EQ(xinput_pad_reading(pad({}, 0)).stick_x, 0.0f);
    // The other stick, the left stick's y and the triggers steer nothing.
    XInputGamepad others;
    others.thumb_ly = -32768;
    others.thumb_rx = -32768;
    others.thumb_ry = 32767;
    others.left_trigger = 255;
    others.right_trigger = 255;
    PadControls controls;
    EXPECT_EQ(controls.read(xinput_pad_reading(others)), ControlSet{});
}

// The stick steers from past half way until it is back well inside (kStickRelease).
TEST(XInputPad, TheStickKeepsSteeringUntilBackInsideTheDeadZone) {
    const struct {
        int16_t thumb_lx;
        ControlSet held;
    } steps[] = {
        {-10000, {}},                       // inside: nothing yet
        {-20000, set_of({C::steer_left})},  // past half way
        {-13000, set_of({C::steer_left})},  // back inside half way, not yet 0.35
        {-11000, {}},                       // inside 0.35: let go
        {-13000, {}},                       // and not pressed again until past half way
        {25000, set_of({C::steer_right})},
        {12000, set_of({C::steer_right})},
        {-25000, set_of({C::steer_left})},  // straight across to the other side
    };
    PadControls controls;
    int step = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(controls.read(xinput_pad_reading(pad({}, s.thumb_lx))), s.held)
            << "step " << step << ", thumb " << s.thumb_lx;
        ++step;
    }
}

}  // namespace
