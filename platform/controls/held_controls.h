// The game's four controls as a gamepad or the page's touch buttons hold them, and the one rule
// that turns held controls into the PC key-downs the game reads: a key-down on each press, and
// for a held steer the repeats of a held key, paced so that they never pile up in the key queue.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/keyboard.h"
#include "runtime/platform.h"

enum class Control : uint8_t { steer_left, steer_right, open, cut };
inline constexpr int kControlCount = 4;

// A set of controls, one bit each (bit n is Control n, as the page's touch buttons send them).
class ControlSet {
  public:
    constexpr ControlSet() = default;
    static constexpr ControlSet from_bits(unsigned bits) {
        ControlSet set;
        set.bits_ = static_cast<uint8_t>(bits & ((1u << kControlCount) - 1));
        return set;
    }
    constexpr bool has(Control control) const { return (bits_ & bit(control)) != 0; }
    constexpr ControlSet with(Control control) const { return from_bits(bits_ | bit(control)); }
    constexpr ControlSet operator|(ControlSet other) const {
        return from_bits(bits_ | other.bits_);
    }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const ControlSet&) const = default;

  private:
    static constexpr unsigned bit(Control control) { return 1u << static_cast<unsigned>(control); }
    uint8_t bits_ = 0;
};

// The key-down a control gives: the left and right arrows, space and c.
KeyInput control_key(Control control);

// A held steer repeats like a held key: first after this long, then at most this often, and
// only while the key queue is empty, so that letting go stops the steering within a frame.
inline constexpr int64_t kFirstRepeatNs = 500'000'000;
inline constexpr int64_t kRepeatPeriodNs = 100'000'000;

// The key-downs due from one update, in the order of Control.
struct ControlKeys {
    std::array<KeyInput, kControlCount> keys{};
    int count = 0;
};

class HeldControls {
  public:
    // Takes the controls held at now_ns (every source together) and the key queue's length;
    // returns a key-down for each control pressed since the last update and the repeat of each
    // steer held past its repeat time, the repeats only when the queue is empty.
    ControlKeys update(int64_t now_ns, ControlSet held, int queued_keys);
    // When the next repeat falls due, as a wait's deadline: kNoDeadline when none can (no steer
    // is held, or a key is queued, which no wait takes away).
    int64_t next_repeat_ns(int queued_keys) const;
    ControlSet held() const { return held_; }
    // Takes the controls in held as held already, giving no key-down and no repeat for them
    // until they are let go: what a player held to start a run was for the page, not the game.
    void hold_silently(ControlSet held);

  private:
    ControlSet held_;
    std::array<int64_t, kControlCount> repeat_at_ns_{};
};

// Updates the controls with the queue's fill that keys reports and sends it the key-downs that
// fall due; returns how many were sent.
int send_control_keys(HeldControls& controls, int64_t now_ns, ControlSet held, KeySink& keys);

// --- Gamepads ---------------------------------------------------------------------------------

// What one gamepad holds, by the standard layout's names.
struct PadReading {
    bool dpad_left = false;
    bool dpad_right = false;
    bool south = false;  // A, Cross
    bool east = false;   // B, Circle
    bool west = false;   // X, Square
    float stick_x = 0;   // the left stick, -1 (full left) to 1 (full right)
};

// The stick steers once it leaves this dead zone and until it comes back well inside it, so
// that a stick resting near the edge does not press and release over and over.
inline constexpr float kStickPress = 0.5f;
inline constexpr float kStickRelease = 0.35f;

// One gamepad's controls: the d-pad and the left stick steer, south opens, east or west cuts.
// Keeps the stick's side from one reading to the next.
class PadControls {
  public:
    ControlSet read(const PadReading& pad);

  private:
    enum class Side : uint8_t { centre, left, right };
    Side stick_ = Side::centre;
};
