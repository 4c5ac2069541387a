// The controls shared by gamepads and touch buttons: the key-downs they give, the repeat rule of
// a held steer (500 ms, then at most 10 a second, never piling up in the key queue), and the
// reading of a standard gamepad with the stick's dead zone.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/held_controls.h"
#include "runtime/keyboard.h"
#include "tests/test_support.h"

namespace {

constexpr int64_t kMs = 1'000'000;
QueueKeys g_queue;

ControlSet set_of(std::initializer_list<Control> controls) {
    ControlSet set;
    for (const Control control : controls)
        set = set.with(control);
    return set;
}

const ControlSet kNothing;
const ControlSet kLeft = set_of({Control::steer_left});
const ControlSet kRight = set_of({Control::steer_right});
const ControlSet kOpen = set_of({Control::open});

// A game that takes one key every 50 ms frame, as the descent does, while controls are held
// as the timeline says; updates come every 10 ms, as a wait's polls would. Returns the times
// (ms) of the key-downs and the texts the game read.
struct Played {
    std::vector<int64_t> key_down_ms;
    std::vector<Text> read;
};

template <class HeldAt>
Played play(int64_t until_ms, HeldAt held_at, int64_t frame_ms = 50) {
    reset_key_queue();
    HeldControls controls;
    Played played;
    for (int64_t t_ms = 0; t_ms <= until_ms; t_ms += 10) {
        const int sent = send_control_keys(controls, t_ms * kMs, held_at(t_ms), g_queue);
        for (int i = 0; i < sent; ++i)
            played.key_down_ms.push_back(t_ms);
        if (frame_ms > 0 && t_ms % frame_ms == 0) {
            const Text text = poll_key();
            if (!text.empty()) played.read.push_back(text);
        }
    }
    return played;
}

TEST(HeldControls, EachControlGivesItsKeyOnPress) {
    const struct {
        Control control;
        Text text;
    } cases[] = {
        {Control::steer_left, Text{'\0', 'K'}},
        {Control::steer_right, Text{'\0', 'M'}},
        {Control::open, " "},
        {Control::cut, "c"},
    };
    for (const auto& c : cases) {
        reset_key_queue();
        HeldControls controls;
        EXPECT_EQ(send_control_keys(controls, 0, set_of({c.control}), g_queue), 1);
        EXPECT_EQ(key_queue_length(), 1);
        EXPECT_EQ(poll_key(), c.text) << static_cast<int>(c.control);
    }
}

TEST(HeldControls, AHeldSteerRepeatsAfterHalfASecondThenTenTimesASecond) {
    const Played played = play(2000, [](int64_t t_ms) { return t_ms < 2005 ? kRight : kNothing; });
    const std::vector<int64_t> wanted = {0,    500,  600,  700,  800,  900,  1000, 1100, 1200,
                                         1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000};
    EXPECT_EQ(played.key_down_ms, wanted);
    EXPECT_EQ(played.read.size(), wanted.size());
}

TEST(HeldControls, OpenAndCutDoNotRepeat) {
    for (const ControlSet held : {kOpen, set_of({Control::cut})}) {
        const Played played = play(3000, [&](int64_t) { return held; });
        EXPECT_EQ(played.key_down_ms, std::vector<int64_t>{0});
    }
}

TEST(HeldControls, AHeldSteerBuildsNoBacklogAndStopsOnRelease) {
    // Held for four seconds while the game reads no key (the title act), then read every frame.
    reset_key_queue();
    HeldControls controls;
    int64_t t_ms = 0;
    for (; t_ms <= 4000; t_ms += 10) {
        send_control_keys(controls, t_ms * kMs, kLeft, g_queue);
        EXPECT_LE(key_queue_length(), 1) << t_ms;
    }
    send_control_keys(controls, t_ms * kMs, kNothing, g_queue);  // let go
    int steps_after_release = 0;
    for (int frame = 0; frame < 10; ++frame) {
        send_control_keys(controls, (t_ms + 50 * frame) * kMs, kNothing, g_queue);
        if (!poll_key().empty()) ++steps_after_release;
    }
    EXPECT_LE(steps_after_release, 1);
}

TEST(HeldControls, ARepeatWaitsForTheQueueToEmpty) {
    HeldControls controls;
    controls.update(0, kRight, 0);
    EXPECT_EQ(controls.update(600 * kMs, kRight, 1).count, 0);
    EXPECT_EQ(controls.next_repeat_ns(1), kNoDeadline);
    EXPECT_EQ(controls.next_repeat_ns(0), 500 * kMs);
    const ControlKeys keys = controls.update(650 * kMs, kRight, 0);
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.keys[0].scan_code, ScanCode::right);
    EXPECT_EQ(controls.next_repeat_ns(0), 750 * kMs);
}

TEST(HeldControls, MultiTouchSteerHeldWhileOpenIsTapped) {
    // Left held from 0 to 1200 ms; open tapped at 300 and at 700 ms.
    const Played played = play(1500, [](int64_t t_ms) {
        ControlSet held = t_ms < 1200 ? kLeft : kNothing;
        if ((t_ms >= 300 && t_ms < 350) || (t_ms >= 700 && t_ms < 750))
            held = held.with(Control::open);
        return held;
    });
    const Text k{'\0', 'K'};
    const std::vector<Text> wanted = {k, " ", k, k, k, " ", k, k, k, k};
    EXPECT_EQ(played.read, wanted);
    // The repeats of the left arrow keep their pace while open is tapped.
    const std::vector<int64_t> times = {0, 300, 500, 600, 700, 700, 800, 900, 1000, 1100};
    EXPECT_EQ(played.key_down_ms, times);
}

TEST(HeldControls, ANewPressStartsTheDelayAgain) {
    HeldControls controls;
    EXPECT_EQ(controls.update(0, kLeft, 0).count, 1);
    EXPECT_EQ(controls.update(300 * kMs, kNothing, 0).count, 0);
    EXPECT_EQ(controls.next_repeat_ns(0), kNoDeadline);
    EXPECT_EQ(controls.update(400 * kMs, kLeft, 0).count, 1);
    EXPECT_EQ(controls.update(800 * kMs, kLeft, 0).count, 0);
    EXPECT_EQ(controls.next_repeat_ns(0), 900 * kMs);
    EXPECT_EQ(controls.update(900 * kMs, kLeft, 0).count, 1);
}

TEST(HeldControls, NothingHeldOrOnlyOpenHasNoRepeatDeadline) {
    HeldControls controls;
    EXPECT_EQ(controls.next_repeat_ns(0), kNoDeadline);
    controls.update(0, kOpen, 0);
    EXPECT_EQ(controls.next_repeat_ns(0), kNoDeadline);
}

// What was held to start a run gives nothing until it is let go; pressed again, it acts.
TEST(HeldControls, ControlsHeldSilentlyActOnlyOncePressedAgain) {
    const ControlSet open_and_left = kOpen | kLeft;
    reset_key_queue();
    HeldControls controls;
    controls.hold_silently(open_and_left);
    EXPECT_EQ(controls.next_repeat_ns(0), kNoDeadline);
    std::vector<int64_t> key_down_ms;
    for (int64_t t_ms = 0; t_ms <= 2000; t_ms += 10) {
        // Held for a second and a half, let go, then both pressed again.
        const ControlSet held = t_ms < 1500   ? open_and_left
                                : t_ms < 1600 ? kNothing
                                              : open_and_left;
        for (int i = send_control_keys(controls, t_ms * kMs, held, g_queue); i > 0; --i)
            key_down_ms.push_back(t_ms);
        poll_key();
    }
    EXPECT_EQ(key_down_ms, (std::vector<int64_t>{1600, 1600}));
    // A control not held silently still acts at its press.
    reset_key_queue();
    HeldControls other;
    other.hold_silently(kOpen);
    EXPECT_EQ(send_control_keys(other, 0, kOpen | kRight, g_queue), 1);
    EXPECT_EQ(poll_key(), (Text{'\0', 'M'}));
}

TEST(PadControls, TheStandardButtonsAndTheDpad) {
    const struct {
        PadReading pad;
        ControlSet held;
    } cases[] = {
        {{}, kNothing},
        {{.dpad_left = true}, kLeft},
        {{.dpad_right = true}, kRight},
        {{.south = true}, kOpen},
        {{.east = true}, set_of({Control::cut})},
        {{.west = true}, set_of({Control::cut})},
        {{.dpad_left = true, .south = true}, set_of({Control::steer_left, Control::open})},
        {{.stick_x = -1}, kLeft},
        {{.stick_x = 0.8f}, kRight},
        {{.stick_x = 0.3f}, kNothing},
        {{.stick_x = -0.45f}, kNothing},
    };
    for (const auto& c : cases) {
        PadControls pad;
        EXPECT_EQ(pad.read(c.pad), c.held) << c.pad.stick_x;
    }
}

TEST(PadControls, TheStickLeavesTheDeadZoneFarAndComesBackNear) {
    PadControls pad;
    const struct {
        float x;
        ControlSet held;
    } steps[] = {
        {0.45f, kNothing},  {0.55f, kRight}, {0.40f, kRight}, {0.30f, kNothing},
        {-0.40f, kNothing}, {-0.60f, kLeft}, {-0.36f, kLeft}, {0.40f, kNothing},
        {0.9f, kRight},     {-0.9f, kLeft},
    };
    for (const auto& step : steps)
        EXPECT_EQ(pad.read({.stick_x = step.x}), step.held) << step.x;
}

}  // namespace
