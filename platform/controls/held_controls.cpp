/*
 * Compares the controls held now with those held at the last update and turns the difference into
 * key-downs. PadControls::read reduces a gamepad to a ControlSet; send_control_keys hands such a
 * set to HeldControls::update with the queue's length and passes the resulting keys to the sink.
 * HeldControls carries the last set and a repeat time per control from call to call, so its
 * updates have to come in time order.
 */
#include "platform/controls/held_controls.h"

namespace {

bool repeats(Control control) {
    return control == Control::steer_left || control == Control::steer_right;
}

}  // namespace

KeyInput control_key(Control control) {
    switch (control) {
        case Control::steer_left:
            return key_input(ScanCode::left);
        case Control::steer_right:
            return key_input(ScanCode::right);
        case Control::open:
            return key_input(ScanCode::space, ' ');
        case Control::cut:
            return key_input(ScanCode::c, 'c');
    }
    return {};
}

ControlKeys HeldControls::update(int64_t now_ns, ControlSet held, int queued_keys) {
    ControlKeys due;
    for (int i = 0; i < kControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        const bool was_held = held_.has(control);
        if (!held.has(control)) continue;
        bool key_down = false;
        if (!was_held) {
            key_down = true;
            repeat_at_ns_[i] = now_ns + kFirstRepeatNs;
        } else if (repeats(control) && now_ns >= repeat_at_ns_[i] && queued_keys == 0) {
            key_down = true;
            // Counted from now and not from the time that was due, so a late update gives one
            // repeat and no burst: due at 500 ms but seen at 730 ms, the next is at 830 ms.
            repeat_at_ns_[i] = now_ns + kRepeatPeriodNs;
        }
        if (key_down) due.keys[due.count++] = control_key(control);
    }
    // Replacing the whole set forgets the controls let go, so their next press gives a key-down at
    // once.
    held_ = held;
    return due;
}

void HeldControls::hold_silently(ControlSet held) {
    for (int i = 0; i < kControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        if (!held.has(control)) continue;
        held_ = held_.with(control);
        // Being in held_, the control is no new press to update, and this time holds back a
        // steer's repeat.
        repeat_at_ns_[i] = kNoDeadline;
    }
}

int64_t HeldControls::next_repeat_ns(int queued_keys) const {
    if (queued_keys > 0) return kNoDeadline;
    int64_t next = kNoDeadline;
    for (const Control control : {Control::steer_left, Control::steer_right}) {
        const auto i = static_cast<size_t>(control);
        if (held_.has(control) && repeat_at_ns_[i] < next) next = repeat_at_ns_[i];
    }
    return next;
}

int send_control_keys(HeldControls& controls, int64_t now_ns, ControlSet held, KeySink& keys) {
    const ControlKeys due = controls.update(now_ns, held, keys.queued_keys());
    for (int i = 0; i < due.count; ++i)
        keys.send_key(due.keys[i]);
    return due.count;
}

ControlSet PadControls::read(const PadReading& pad) {
    // Between the two thresholds the side stays as it was: a stick at -0.6 steers left, still does
    // at -0.4 and is centred at -0.3.
    if (pad.stick_x <= -kStickPress) {
        stick_ = Side::left;
    } else if (pad.stick_x >= kStickPress) {
        stick_ = Side::right;
    } else if ((stick_ == Side::left && pad.stick_x > -kStickRelease) ||
               (stick_ == Side::right && pad.stick_x < kStickRelease)) {
        stick_ = Side::centre;
    }
    ControlSet held;
    if (pad.dpad_left || stick_ == Side::left) held = held.with(Control::steer_left);
    if (pad.dpad_right || stick_ == Side::right) held = held.with(Control::steer_right);
    if (pad.south) held = held.with(Control::open);
    if (pad.east || pad.west) held = held.with(Control::cut);
    return held;
}
