// Shared fixtures: running a procedure as a whole program on the headless platform, keys at
// chosen virtual times, and the record of the waits a run made.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/run_observer.h"
#include "runtime/screen.h"
#include "runtime/timeline.h"

inline KeyInput space_key() {
    return key_input(ScanCode::space);
}
inline KeyInput c_key() {
    return key_input(ScanCode::c, 'c');
}
inline KeyInput left_key() {
    return key_input(ScanCode::left);
}
inline KeyInput right_key() {
    return key_input(ScanCode::right);
}

inline int64_t ms(int64_t milliseconds) {
    return milliseconds * 1'000'000;
}

// A recording's text without the lines that check its replay (#!): its script as a hand would
// write it.
std::string script_lines_of(const std::string& recording);

// The text poll_key reads for one key-down, or nullopt when the key-down queues nothing.
std::optional<Text> queued_text(const KeyInput& input);

// A KeySink straight into the key queue, for backend pieces tested without a run.
class QueueKeys final : public KeySink {
  public:
    void send_key(const KeyInput& input) override { queue_key(input); }
    int queued_keys() const override { return key_queue_length(); }
};

// Colours the frames show for the background attribute.
inline constexpr uint32_t kBlackRgb = 0x000000;
inline constexpr uint32_t kBrightBlueRgb = 0x0000FF;

// One wait the program made, with the colour its frame shows for attribute 0.
struct WaitRecord {
    WaitKind kind = WaitKind::pause;
    double count = 0;
    int64_t time_ns = 0;
    uint32_t background_rgb = 0;  // 0xRRGGBB
};

struct RunResult {
    int exit_status = 0;
    std::vector<WaitRecord> waits;
};

// What a headless run is given: its script and whether it has a display.
struct HeadlessSetup {
    TimeOfDay start_time{12, 0, 0, 0};  // the time of day at virtual time 0
    std::vector<ScriptedKey> keys;      // in any order; equal times keep their order
    DisplayAvailable display = DisplayAvailable::yes;
};

// The headless platform with the script of the run it is for.
struct HeadlessRun {
    explicit HeadlessRun(HeadlessSetup setup = {})
        : platform(setup.display), script{setup.start_time, std::move(setup.keys)} {}
    int64_t now_ns() { return platform.now_ns(); }
    bool display_open() const { return platform.display_open(); }

    HeadlessPlatform platform;
    RunScript script;
};

// Runs body as the program's main procedure on the platform with the run's script; on_wait
// sees every wait, and the observer, when given, the rest of the run. The tests call it through
// run_checked (tests/checked_run.h), which also checks how the run ended.
RunResult run_headless(HeadlessRun& run, std::function<void()> body,
                       std::function<void(const WaitRecord&)> on_wait = {},
                       RunObserver* observer = nullptr);

// The text on a row of cells of a picture, read back through the glyphs: each cell a printable
// character drawn in `on` over `off`, or '?'.
std::string text_in_cells(const ColorIndex* pixels, int row, int columns, ColorIndex on,
                          ColorIndex off);
// The same on the screen, in its current foreground on 0.
std::string text_on_row(const ScreenState& screen, int row, int columns);

// What of the descent's invariants at the start of a frame the state breaks; empty when none.
std::string invariant_violations(const DescentState& s);

// At most 4 frames a scroll step (fall_period <= 4, frame_count <= 3) and 300 steps to fall.
inline constexpr int kMaxDescentFrames = 1200;
// The landing act's pauses: the one on the empty ground, then one for each of its 51 steps.
inline constexpr int kLandingPauses = 52;

enum class WholeRunEnding : uint8_t { none, crash, landing };

// What a whole run of the real main program showed, followed through its observer: the
// descent's invariants checked before every frame, and the descent stopped past
// kMaxDescentFrames.
struct WholeRun {
    int frames = 0;
    WholeRunEnding ending = WholeRunEnding::none;
    int landing_pauses = 0;
    std::string violation;  // the first broken invariant, with its frame; empty when none
    bool queue_over_bound = false;
    bool wait_after_crash = false;  // a second wait in the crash act
    bool reached_end = false;       // the last wait was the program's end
    bool display_left_open = false;
    int exit_status = -1;
};

WholeRun play_whole_run(HeadlessSetup setup);
