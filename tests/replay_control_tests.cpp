// The replay keys on the live platform: every frame a replay shows, at any position, pace or
// step, is the frame of the headless capture of the same script at that moment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/jump_outcome.h"
#include "app/observers.h"
#include "app/replay_control.h"
#include "game/descent.h"
#include "platform/scaling/scaled_frame_writer.h"
#include "runtime/program.h"
#include "script/recording_check.h"
#include "tests/live_platform.h"
#include "tests/test_support.h"

namespace {

// The README's landing: the canopy opened late, just in time.
RunScript landing_script() {
    return RunScript{{9, 10, 0, 0}, {{ms(16000), space_key()}}};
}

// A crash with a key that cuts the title picture short, so that a sleep ends early.
RunScript crash_script() {
    return RunScript{{23, 59, 58, 0}, {{ms(300), left_key()}, {ms(5000), right_key()}}};
}

// The frames of the headless capture of the script, as a capture numbers them (from 1), with
// the virtual time each is shown from.
struct Capture {
    std::vector<uint64_t> frames;
    std::vector<int64_t> times_ns;
    int64_t length_ns = 0;

    // The number of the frame shown at the moment: the last one that starts at or before it.
    int frame_at(int64_t time_ns) const {
        int frame = 0;
        for (size_t i = 0; i < times_ns.size() && times_ns[i] <= time_ns; ++i)
            frame = static_cast<int>(i) + 1;
        return frame;
    }
};

Capture capture_of(const RunScript& script) {
    class Frames final : public RunObserver {
      public:
        void wait_started(const WaitStart& wait) override {
            capture.frames.push_back(frame_digest(wait.frame));
            capture.times_ns.push_back(wait.time_ns);
            capture.length_ns = wait.time_ns;
        }
        Capture capture;
    } frames;
    HeadlessPlatform platform;
    run_program(
        platform, [] { play_plummet(); }, RunSetup{&frames, &script});
    return frames.capture;
}

// What a replay showed on the live platform, keys arriving at the given real times.
struct Shown {
    std::vector<uint64_t> frames;
    ReplayPosition last_position;
    ReplayEnd end;
    RunEnd run_end = RunEnd::normal;
    int64_t real_ns = 0;  // the platform's clock at the end
};

Shown replay(const RunScript& script, std::vector<LivePlatform::Arrival> arrivals) {
    static const int64_t landing_length_ns = capture_of(landing_script()).length_ns;
    static const int64_t crash_length_ns = capture_of(crash_script()).length_ns;
    const bool landing = script.keys.size() == 1;
    LivePlatform platform(std::move(arrivals));
    Shown shown;
    platform.on_present = [&shown](const Frame& frame) {
        shown.frames.push_back(frame_digest(frame));
    };
    OutcomeWatch outcome;
    Observers observers;
    observers.add(static_cast<RunObserver*>(&outcome));
    observers.add(static_cast<PlayObserver*>(&outcome));
    RunSetup setup{&observers, nullptr, DisplayAtEnd::keep};
    setup.escape = EscapeInReplay::stops;
    shown.end = play_replay(
        platform, script, landing ? landing_length_ns : crash_length_ns,
        [&observers] { play_plummet(&observers); }, setup,
        [&shown](const ReplayPosition& position) { shown.last_position = position; });
    shown.run_end = outcome.end();
    shown.real_ns = platform.now_ns();
    return shown;
}

KeyInput typed_key(ScanCode code, char typed) {
    return key_input(code, static_cast<uint8_t>(typed));
}
const KeyInput kHome = key_input(ScanCode::home);
const KeyInput kEnd = key_input(ScanCode::end);
const KeyInput kForward = typed_key(ScanCode::period, '.');
const KeyInput kBack = typed_key(ScanCode::comma, ',');
const KeyInput kFaster = typed_key(ScanCode::right_bracket, ']');
const KeyInput kSlower = typed_key(ScanCode::left_bracket, '[');
const KeyInput kPlay = typed_key(ScanCode::space, ' ');

// Keys one millisecond of real time apart, from the first.
std::vector<LivePlatform::Arrival> keys_from(int64_t first_ns, const std::vector<KeyInput>& keys) {
    std::vector<LivePlatform::Arrival> arrivals;
    for (size_t i = 0; i < keys.size(); ++i)
        arrivals.push_back({first_ns + ms(static_cast<int64_t>(i)), keys[i]});
    return arrivals;
}

TEST(ReplayControl, KeysMapByWhatTheyTypeAndByTheirKey) {
    struct Case {
        KeyInput key;
        ReplayCommand command;
    };
    const Case cases[] = {
        {kPlay, ReplayCommand::play_or_pause},
        {kForward, ReplayCommand::frame_forward},
        {kBack, ReplayCommand::frame_back},
        {key_input(ScanCode::right), ReplayCommand::seek_forward},
        {key_input(ScanCode::left), ReplayCommand::seek_back},
        {kFaster, ReplayCommand::faster},
        {kSlower, ReplayCommand::slower},
        {kHome, ReplayCommand::first_frame},
        {kEnd, ReplayCommand::last_frame},
        // A layout where the key beside M types ';' (AZERTY): by what it types, not its place.
        {typed_key(ScanCode::comma, ';'), ReplayCommand::none},
        {typed_key(ScanCode::m, ','), ReplayCommand::frame_back},
        // Alt and Ctrl combinations are the window's (Alt+Enter) and never move a replay.
        {key_input(ScanCode::right, 0, kModAlt), ReplayCommand::none},
        {key_input(ScanCode::escape), ReplayCommand::none},
        {key_input(ScanCode::pause), ReplayCommand::none},
        {typed_key(ScanCode::c, 'c'), ReplayCommand::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replay_command(c.key), c.command)
            << "scan " << static_cast<int>(c.key.scan_code) << " typed " << int{c.key.typed};
}

TEST(ReplayControl, UntouchedItShowsEveryFrameOfTheCaptureInOrder) {
    for (const RunScript& script : {landing_script(), crash_script()}) {
        const Capture capture = capture_of(script);
        const Shown shown = replay(script, {});
        EXPECT_EQ(shown.frames, capture.frames);
        EXPECT_EQ(shown.run_end, RunEnd::normal);
        EXPECT_EQ(shown.last_position.at_ns, capture.length_ns);
    }
}

TEST(ReplayControl, HomeThenStepsShowsFrameNOfTheCapture) {
    for (const RunScript& script : {landing_script(), crash_script()}) {
        const Capture capture = capture_of(script);
        const int count = static_cast<int>(capture.frames.size());
        for (const int n : {1, 2, 3, 19, 66, 67, 68, 190, count - 1, count}) {
            std::vector<KeyInput> keys{kHome};
            keys.insert(keys.end(), static_cast<size_t>(n - 1), kForward);
            // Home comes during the first descent frame's pause, so that it moves back.
            const Shown shown = replay(script, keys_from(ms(4240), keys));
            ASSERT_FALSE(shown.frames.empty());
            EXPECT_EQ(shown.frames.back(), capture.frames[static_cast<size_t>(n - 1)])
                << "frame " << n << " of " << count;
            EXPECT_EQ(shown.last_position.frame, n);
            EXPECT_TRUE(shown.last_position.paused);
        }
    }
}

TEST(ReplayControl, AFrameBackAndForwardAgainShowsTheSamePicture) {
    const RunScript script = landing_script();
    const Capture capture = capture_of(script);
    for (const int n : {2, 67, 300, 470}) {
        std::vector<KeyInput> keys{kHome};
        keys.insert(keys.end(), static_cast<size_t>(n - 1), kForward);
        keys.push_back(kBack);
        keys.push_back(kForward);
        const Shown shown = replay(script, keys_from(ms(4240), keys));
        ASSERT_GE(shown.frames.size(), 3u);
        const size_t last = shown.frames.size() - 1;
        EXPECT_EQ(shown.frames[last], capture.frames[static_cast<size_t>(n - 1)]);
        EXPECT_EQ(shown.frames[last - 1], capture.frames[static_cast<size_t>(n - 2)]);
        EXPECT_EQ(shown.frames[last - 2], capture.frames[static_cast<size_t>(n - 1)]);
    }
}

TEST(ReplayControl, AtEachPaceEveryFrameOfTheCaptureShowsForItsShareOfTime) {
    const RunScript script = landing_script();
    const Capture capture = capture_of(script);
    for (int speed_log2 = kSlowestSpeedLog2; speed_log2 <= kFastestSpeedLog2; ++speed_log2) {
        // The keys come as the run starts, in the title picture's second.
        std::vector<LivePlatform::Arrival> arrivals;
        for (int i = 0; i < std::abs(speed_log2); ++i)
            arrivals.push_back({0, speed_log2 > 0 ? kFaster : kSlower});
        const Shown shown = replay(script, arrivals);
        EXPECT_EQ(shown.frames, capture.frames) << "speed 2^" << speed_log2;
        EXPECT_EQ(shown.last_position.speed_log2, speed_log2);
        // The run's time at the chosen pace, within a nanosecond a wait of rounding.
        const double expected_ns = std::ldexp(static_cast<double>(capture.length_ns), -speed_log2);
        EXPECT_NEAR(static_cast<double>(shown.real_ns), expected_ns,
                    static_cast<double>(capture.frames.size()))
            << "speed 2^" << speed_log2;
    }
}

TEST(ReplayControl, SeekingShowsTheFrameOfTheMomentReached) {
    const RunScript script = landing_script();
    const Capture capture = capture_of(script);
    const int64_t pressed_ns = ms(4300);  // the replay has reached 4.3 s
    {
        const Shown shown =
            replay(script, {{pressed_ns, key_input(ScanCode::right)}, {pressed_ns, kPlay}});
        EXPECT_EQ(
            shown.frames.back(),
            capture.frames[static_cast<size_t>(capture.frame_at(pressed_ns + kSeekStepNs) - 1)]);
        EXPECT_EQ(shown.last_position.at_ns, pressed_ns + kSeekStepNs);
    }
    {
        const Shown shown = replay(script, {{pressed_ns, key_input(ScanCode::right)},
                                            {pressed_ns, key_input(ScanCode::right)},
                                            {pressed_ns, key_input(ScanCode::left)},
                                            {pressed_ns, kPlay}});
        EXPECT_EQ(
            shown.frames.back(),
            capture.frames[static_cast<size_t>(capture.frame_at(pressed_ns + kSeekStepNs) - 1)]);
    }
    {  // back past the start: the first frame
        const Shown shown =
            replay(script, {{pressed_ns, key_input(ScanCode::left)}, {pressed_ns, kPlay}});
        EXPECT_EQ(shown.frames.back(), capture.frames.front());
        EXPECT_EQ(shown.last_position.at_ns, 0);
    }
}

TEST(ReplayControl, EndShowsTheLastFrameAndEndsTheRunAsItEnds) {
    const RunScript script = landing_script();
    const Capture capture = capture_of(script);
    const Shown shown = replay(script, {{ms(10), kEnd}});
    EXPECT_EQ(shown.frames.back(), capture.frames.back());
    EXPECT_EQ(shown.run_end, RunEnd::normal);
    EXPECT_FALSE(shown.end.quit);
    // Nothing on the way was shown.
    EXPECT_EQ(shown.frames.size(), 2u);
}

TEST(ReplayControl, EscStopsAndClosingWhileHeldQuits) {
    const RunScript script = landing_script();
    EXPECT_EQ(replay(script, {{ms(5000), key_input(ScanCode::escape)}}).run_end, RunEnd::stopped);
    // Held at the last frame, with no more keys to come: the display is closed.
    const Capture capture = capture_of(script);
    std::vector<KeyInput> keys{kHome};
    keys.insert(keys.end(), capture.frames.size() - 1, kForward);
    const Shown held = replay(script, keys_from(ms(4240), keys));
    EXPECT_TRUE(held.end.quit);
}

}  // namespace

namespace {
TEST(ReplayControl, EscStopsFromTheRunsHoldAfterMoves) {
    const RunScript script = landing_script();
    const std::vector<KeyInput> keys{kHome,
                                     kForward,
                                     kForward,
                                     kForward,
                                     kFaster,
                                     kFaster,
                                     kPlay,
                                     key_input(ScanCode::pause),
                                     key_input(ScanCode::escape)};
    EXPECT_EQ(replay(script, keys_from(ms(4300), keys)).run_end, RunEnd::stopped);
}
}  // namespace

// A display that follows the frames' row changes, as the windows do (it rewrites only the rows
// a frame says changed), shows every frame of a replay whole: also the frames reached by a step
// or a seek, whose drawing was held back on the way and is drawn as the frame is reached.
TEST(ReplayControl, ADisplayFollowingTheRowsChangedShowsEveryFrameReachedWhole) {
    const KeyInput right = key_input(ScanCode::right);
    struct Case {
        const char* what;
        std::vector<KeyInput> keys;
        int64_t apart_ms;
    };
    std::vector<KeyInput> steps{kHome};
    steps.insert(steps.end(), 120, kForward);
    const Case cases[] = {
        {"Home and steps", steps, 30},
        {"seeks", {kHome, right, right, kPlay, right}, 400},
        {"a step back and forward", {kBack, kForward, kForward, kBack}, 100},
    };
    for (const Case& c : cases) {
        std::vector<LivePlatform::Arrival> arrivals;
        for (size_t i = 0; i < c.keys.size(); ++i)
            arrivals.push_back({ms(4240 + static_cast<int64_t>(i) * c.apart_ms), c.keys[i]});
        LivePlatform platform(std::move(arrivals));
        ScaledFrameWriter writer;
        writer.set_picture_size(kScreenWidthPx, kScreenHeightPx);
        std::vector<uint32_t> shown(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx, 0);
        std::vector<uint32_t> whole(shown.size(), 0);
        int presents = 0;
        int differing = 0;
        platform.on_present = [&](const Frame& frame) {
            writer.write(frame, PixelOrder::xrgb8888, shown.data(), kScreenWidthPx);
            expand_frame(frame, PixelOrder::xrgb8888, whole.data(), kScreenWidthPx);
            ++presents;
            differing += shown != whole;
        };
        const RunScript script = landing_script();
        RunSetup setup{nullptr, nullptr, DisplayAtEnd::keep};
        play_replay(
            platform, script, capture_of(script).length_ns, [] { play_plummet(); }, setup,
            [](const ReplayPosition&) {});
        EXPECT_EQ(differing, 0) << c.what << ": of " << presents << " frames shown";
    }
}
