// Whole runs under random key streams and times of day: every descent frame starts in a state
// that keeps the invariants, and every run ends in the crash ending or the landing act.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/descent.h"
#include "game/title.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "tests/test_support.h"

namespace {

using Ending = WholeRunEnding;

// A key the keyboard service knows: any physical key with any modifiers and typed character.
KeyInput random_key(std::mt19937& rng) {
    static constexpr ScanCode kSpecial[] = {ScanCode::pause, ScanCode::print_screen,
                                            ScanCode::none};
    const unsigned pick = rng() % 100;
    if (pick < 15) return space_key();
    if (pick < 25) return c_key();
    if (pick < 40) return rng() % 2 ? left_key() : right_key();
    KeyInput key;
    key.scan_code = pick < 95 ? static_cast<ScanCode>(1 + rng() % 88) : kSpecial[rng() % 3];
    key.modifiers = static_cast<uint8_t>(rng() % 8);
    key.typed = rng() % 2 ? static_cast<uint8_t>(32 + rng() % 95) : 0;
    return key;
}

// A careful player's keys: steering and keys the game ignores from the aircraft's flight on,
// and one space shortly before the last moment that still allows a safe arrival (descent frame
// 265, at 17.4 s when the title picture's wait is not cut short). The short slowed fall leaves
// obstacles little time, so these runs end in the landing act far more often than the rest.
void add_careful_keys(std::mt19937& rng, HeadlessSetup& setup) {
    constexpr ScanCode kIgnored[] = {ScanCode::pause, ScanCode::left_shift, ScanCode::ctrl,
                                     ScanCode::alt,   ScanCode::caps_lock,  ScanCode::f1,
                                     ScanCode::up,    ScanCode::down,       ScanCode::escape,
                                     ScanCode::enter};
    setup.keys.push_back({ms(15'000 + rng() % 2500), space_key()});
    for (int64_t t = 1000 + rng() % 4000; t < 80'000; t += 50 + rng() % 3000) {
        const unsigned pick = rng() % 10;
        const KeyInput key = pick < 4   ? left_key()
                             : pick < 8 ? right_key()
                                        : key_input(kIgnored[rng() % std::size(kIgnored)]);
        setup.keys.push_back({ms(t), key});
    }
}

HeadlessSetup random_setup(std::mt19937& rng) {
    HeadlessSetup setup;
    const int hundredths = rng() % 10 == 0 ? 8'640'000 - 1 - static_cast<int>(rng() % 6000)
                                           : static_cast<int>(rng() % 8'640'000);
    setup.start_time = time_of_day_at(hundredths);
    if (rng() % 4 == 0) {
        add_careful_keys(rng, setup);
        return setup;
    }
    int64_t t = static_cast<int64_t>(rng() % 2000);
    while (t < 80'000) {
        switch (rng() % 6) {
            case 0:  // a flood: many keys in the same few milliseconds
                for (unsigned i = 0, n = 20 + rng() % 400; i < n; ++i) {
                    setup.keys.push_back({ms(t + i / 50), random_key(rng)});
                }
                break;
            case 1:
                t += 5000 + rng() % 60'000;
                break;  // a long gap
            case 2: {   // an arrow held: the jumper drifts to the edge of the screen
                const KeyInput arrow = rng() % 2 ? left_key() : right_key();
                for (int64_t end = t + 1000 + rng() % 4000; t < end; t += 50 + rng() % 100)
                    setup.keys.push_back({ms(t), arrow});
                break;
            }
            default:
                setup.keys.push_back({ms(t), random_key(rng)});
                break;
        }
        t += 1 + rng() % 300;
    }
    return setup;
}

void check_runs(int runs, uint32_t seed) {
    std::mt19937 rng(seed);
    int frames = 0, crashes = 0, landings = 0;
    for (int i = 0; i < runs; ++i) {
        const WholeRun run = play_whole_run(random_setup(rng));
        ASSERT_EQ(run.violation, "") << "run " << i;
        ASSERT_LE(run.frames, kMaxDescentFrames) << "run " << i << " did not end";
        ASSERT_NE(run.ending, Ending::none) << "run " << i;
        ASSERT_EQ(run.exit_status, 0) << "run " << i;
        ASSERT_TRUE(run.reached_end) << "run " << i;
        ASSERT_FALSE(run.display_left_open) << "run " << i;
        ASSERT_FALSE(run.queue_over_bound) << "run " << i;
        ASSERT_FALSE(run.wait_after_crash) << "run " << i;
        if (run.ending == Ending::landing) {
            ASSERT_EQ(run.landing_pauses, kLandingPauses) << "run " << i;
        }
        frames += run.frames;
        crashes += run.ending == Ending::crash;
        landings += run.ending == Ending::landing;
    }
    std::printf("%d runs, %d descent frames checked, %d crashes, %d landings\n", runs, frames,
                crashes, landings);
}

TEST(Property, RandomRunsKeepTheInvariantsAndEnd) {
    check_runs(300, 1);
}

// What a run did apart from its pictures: every wait with its time, the keys taken with theirs,
// the acts and how the run ended.
class RunTrace final : public RunObserver, public PlayObserver {
  public:
    void wait_started(const WaitStart& wait) override {
        events.push_back("wait " + std::to_string(static_cast<int>(wait.kind)) + " " +
                         std::to_string(wait.count) + " at " + std::to_string(wait.time_ns));
    }
    void key_taken(const TakenKey& key) override {
        events.push_back("key " + std::to_string(static_cast<int>(key.input.scan_code)) + " at " +
                         std::to_string(key.time_ns));
    }
    void act_started(Act act) override {
        events.push_back("act " + std::to_string(static_cast<int>(act)));
    }
    void run_ended(RunEnd end) override {
        events.push_back("end " + std::to_string(static_cast<int>(end)));
    }
    std::vector<std::string> events;
};

std::vector<std::string> trace_of(const HeadlessSetup& setup, Drawing drawing) {
    HeadlessRun run(setup);
    RunTrace trace;
    RunSetup run_setup{&trace, &run.script};
    run_setup.drawing = drawing;
    const int status = run_program(
        run.platform, [&trace] { play_plummet(&trace); }, run_setup);
    trace.events.push_back("status " + std::to_string(status));
    return trace.events;
}

// A run drawn only where it reads its pixels (the length of a kept jump) waits, takes its keys
// and ends exactly as the run drawn call by call.
TEST(Property, RandomRunsDrawnOnlyWhereReadGoAlike) {
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i) {
        const HeadlessSetup setup = random_setup(rng);
        const std::vector<std::string> drawn = trace_of(setup, Drawing::every_call);
        ASSERT_EQ(trace_of(setup, Drawing::when_read), drawn) << "run " << i;
    }
}

// A display that follows the screen's frames and copies only the columns the screen reports
// changed in the rows it reports changed: after every frame it followed it holds exactly the
// frame's pixels, and no row outside the rows reported differs.
class ColumnFollower {
  public:
    // Follows every frame, or about one in `every` when it is more than 1 (at random), so that
    // frames are also followed after several changes of the screen.
    ColumnFollower(int every, uint32_t seed) : every_(every), rng_(seed) {}

    void follow(const Frame& frame) {
        if (!fault_.empty() || (every_ > 1 && rng_() % static_cast<unsigned>(every_) != 0)) return;
        ++followed_;
        const RowSpan rows = changes_.follow(frame);
        shown_.resize(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
        for (int y = 0; y < kScreenHeightPx; ++y) {
            if (!changes_.row_changed(y)) continue;
            if (y < rows.first_row || y >= rows.end_row) {
                fault_ = "row " + std::to_string(y) + " changed outside the span";
                return;
            }
            const ColumnSpan columns = changes_.changed_columns(y);
            const size_t at = static_cast<size_t>(y) * kScreenWidthPx;
            std::memcpy(shown_.data() + at + static_cast<size_t>(columns.first_column),
                        frame.pixels + at + static_cast<size_t>(columns.first_column),
                        static_cast<size_t>(columns.end_column - columns.first_column));
        }
        if (std::memcmp(shown_.data(), frame.pixels, shown_.size()) == 0) return;
        size_t at = 0;
        while (shown_[at] == frame.pixels[at])
            ++at;
        fault_ = "pixel " + std::to_string(at % kScreenWidthPx) + ", " +
                 std::to_string(at / kScreenWidthPx) + " of frame " + std::to_string(followed_) +
                 " changed unreported";
    }
    const std::string& fault() const { return fault_; }
    int followed() const { return followed_; }

  private:
    int every_ = 1;
    std::mt19937 rng_;
    FrameChanges changes_;
    std::vector<ColorIndex> shown_;
    int followed_ = 0;
    std::string fault_;
};

// Every pixel of a shown frame that differs from the frame a display showed before lies in the
// rows and columns that the screen reports as changed, in runs drawn call by call and drawn only
// where read, for a display that follows every frame and for ones that miss some.
TEST(Property, RandomRunsReportEveryPixelThatChanged) {
    std::mt19937 rng(5);
    for (int i = 0; i < 60; ++i) {
        HeadlessRun run(random_setup(rng));
        ColumnFollower followers[] = {
            {1, 0}, {2, static_cast<uint32_t>(rng())}, {4, static_cast<uint32_t>(rng())}};
        run.platform.on_present = [&](const Frame& frame) {
            for (ColumnFollower& follower : followers)
                follower.follow(frame);
        };
        RunSetup run_setup{nullptr, &run.script};
        run_setup.drawing = i % 3 == 2 ? Drawing::when_read : Drawing::every_call;
        run_program(
            run.platform, [] { play_plummet(nullptr); }, run_setup);
        for (const ColumnFollower& follower : followers) {
            ASSERT_EQ(follower.fault(), "") << "run " << i;
            ASSERT_GT(follower.followed(), 1) << "run " << i;
        }
    }
}

// The long run of the reliability label: ctest -L long.
TEST(Property, DISABLED_TenThousandRandomRuns) {
    check_runs(10'000, 2);
}

}  // namespace
