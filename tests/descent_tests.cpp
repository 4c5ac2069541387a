// The descent frame by frame from chosen states and keys: the fall and its slow-down, the canopy
// keys, steering, obstacles and clouds, and the two endings. The invariants of its state under
// random keys are checked over whole runs (property_tests.cpp).
#include <gtest/gtest.h>

#include <string>

#include "game/descent.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "tests/checked_run.h"

namespace {

enum class Ending { none, crash, safe_arrival };

// Frame f's pause starts at (f - 1) * 50 ms; a key during it is read by frame f.
ScriptedKey key_in_frame(int frame, KeyInput input) {
    return {ms(50) * (frame - 1) + ms(1), input};
}

struct DescentRun {
    std::vector<DescentState> starts;  // the state at the start of frame 1, 2, ...
    Ending ending = Ending::none;
    bool crash_screen_red = false;  // every pixel 0 with background red during its first wait
    int frames() const { return static_cast<int>(starts.size()); }
    bool reached_ground() const { return !starts.empty() && starts.back().altitude == 50; }
};

using PauseCheck = std::function<void(int frame, const DescentState&)>;

// Hears which ending the descent frame announces.
class EndingListener final : public PlayObserver {
  public:
    explicit EndingListener(Ending& ending) : ending_(ending) {}
    void act_started(Act act) override {
        EXPECT_EQ(ending_, Ending::none) << "a second ending";
        if (act == Act::crash) ending_ = Ending::crash;
        if (act == Act::landing) ending_ = Ending::safe_arrival;
    }

  private:
    Ending& ending_;
};

// Plays up to max_frames descent frames from the given state, as the main program does after
// the title act; when they all pass, starts ends with the state at the start of the next one.
// The test fails unless the run ends either so or in one of the endings.
DescentRun run_descent(TimeOfDay start_time, std::vector<ScriptedKey> keys,
                       const DescentState& initial = {}, int max_frames = 2000,
                       PauseCheck at_pause = {}) {
    HeadlessRun platform({start_time, std::move(keys)});
    DescentRun run;
    DescentState state = initial;
    EndingListener listener(run.ending);
    bool stopped = false;
    bool ending_seen = false;
    run_checked(
        platform,
        [&] {
            set_screen_mode();
            clear_screen();
            set_colors(7, 9);
            for (;;) {
                run.starts.push_back(state);
                if (run.frames() > max_frames) {  // stop at the start of the next frame
                    stopped = true;
                    end_program();
                }
                descent_frame(state, &listener);
            }
        },
        ExpectedEnd::program_ends,
        [&](const WaitRecord& wait) {
            if (stopped || wait.kind == WaitKind::end) return;
            if (run.ending == Ending::none) {
                EXPECT_EQ(wait.kind, WaitKind::pause) << "frame " << run.frames();
                if (at_pause) at_pause(run.frames(), state);
                return;
            }
            if (run.ending == Ending::crash && !ending_seen) {
                const ScreenState& screen = screen_state();
                run.crash_screen_red = screen.palette[0] == 4;
                for (ColorIndex pixel : screen.pixels)
                    run.crash_screen_red &= pixel == 0;
            }
            ending_seen = true;
        });
    EXPECT_TRUE(stopped || run.ending != Ending::none)
        << "the program ended in frame " << run.frames() << " without an ending";
    return run;
}

// Obstacles follow the clock. For rules about the ground, find a time of day at which the
// run reaches the ground without touching one.
TimeOfDay time_reaching_ground(const std::vector<ScriptedKey>& keys,
                               const std::vector<ScriptedKey>& other_keys = {}) {
    for (int k = 0; k < 400; ++k) {
        const int hundredths = 4'320'000 + k * 137;
        const TimeOfDay t = time_of_day_at(hundredths);
        if (!run_descent(t, keys).reached_ground()) continue;
        if (!other_keys.empty() && !run_descent(t, other_keys).reached_ground()) continue;
        return t;
    }
    ADD_FAILURE() << "no time of day without a collision";
    return {};
}

TEST(Descent, NoKeyFallsOneStepAFrameAndCrashesAtFrame300) {
    const TimeOfDay t = time_reaching_ground({});
    std::vector<std::string> lines;
    const DescentRun run = run_descent(t, {}, {}, 2000, [&](int frame, const DescentState&) {
        if (frame == 1 || frame == 2 || frame == 300)
            lines.push_back(text_on_row(screen_state(), 1, 14));
    });
    ASSERT_EQ(run.frames(), 300);
    for (int f = 1; f <= 300; ++f)
        EXPECT_EQ(run.starts[f - 1].altitude, 15000 - 50 * (f - 1));
    EXPECT_EQ(run.starts.back().fall_period, -1);
    EXPECT_EQ(run.ending, Ending::crash);
    EXPECT_TRUE(run.crash_screen_red);
    EXPECT_EQ(lines,
              (std::vector<std::string>{" 15000  feet  ", " 14950  feet  ", " 50  feet     "}));
}

TEST(Descent, SpaceInFrameOneSlowsOnScheduleAndArrivesSafely) {
    const std::vector<ScriptedKey> keys = {key_in_frame(1, space_key())};
    const DescentRun run = run_descent(time_reaching_ground(keys), keys);
    ASSERT_GE(run.frames(), 60);
    // fall_period at the scroll test of frame f is the value the frame starts with.
    auto period_of = [](int f) {
        return f <= 9 ? -1 : f <= 18 ? 0 : f <= 27 ? 1 : f <= 36 ? 2 : f <= 45 ? 3 : 4;
    };
    for (int f = 1; f <= 58; ++f)
        EXPECT_EQ(run.starts[f - 1].fall_period, period_of(f)) << f;
    EXPECT_EQ(run.starts[1].open_timer, 2);
    for (int f = 46; f <= 58; ++f)
        EXPECT_EQ(run.starts[f].open_timer, 0) << f;
    // Frames with a scroll step: the altitude drops between the start of f and of f + 1.
    std::vector<int> scrolled;
    for (int f = 28; f <= 57; ++f) {
        if (run.starts[f].altitude < run.starts[f - 1].altitude) scrolled.push_back(f);
    }
    EXPECT_EQ(scrolled, (std::vector<int>{29, 31, 33, 35, 38, 41, 44, 48, 52, 56}));
    EXPECT_EQ(run.starts[45].altitude, 15000 - 34 * 50);  // the 45 frames of the slow-down
    EXPECT_EQ(run.ending, Ending::safe_arrival);
    EXPECT_EQ(run.starts.back().fall_period, 4);
}

TEST(Descent, SlowDownNeedsThirtyFiveStepsAboveTheGround) {
    // With no key, frame f shows 15000 - 50 (f - 1): 35 steps (1750 feet) in frame 266.
    const std::vector<ScriptedKey> at_35 = {key_in_frame(266, space_key())};
    const std::vector<ScriptedKey> at_34 = {key_in_frame(267, space_key())};
    const TimeOfDay t = time_reaching_ground(at_35, at_34);
    const DescentRun safe = run_descent(t, at_35);
    const DescentRun late = run_descent(t, at_34);
    EXPECT_EQ(safe.starts[265].altitude, 35 * 50);
    EXPECT_EQ(late.starts[266].altitude, 34 * 50);
    EXPECT_EQ(safe.ending, Ending::safe_arrival);
    EXPECT_EQ(late.ending, Ending::crash);
    EXPECT_EQ(late.starts.back().fall_period, 3);
}

TEST(Descent, SpaceInEveryFrameNeverSlowsTheFall) {
    std::vector<ScriptedKey> keys;
    for (int f = 1; f <= 300; ++f)
        keys.push_back(key_in_frame(f, space_key()));
    const DescentRun run = run_descent(time_reaching_ground(keys), keys);
    EXPECT_EQ(run.frames(), 300);
    for (const DescentState& s : run.starts)
        EXPECT_LE(s.fall_period, -1);
    EXPECT_EQ(run.ending, Ending::crash);
}

TEST(Descent, CutAwayCanopyRidesOnCloudOneUntilItReenters) {
    const std::vector<ScriptedKey> keys = {key_in_frame(1, space_key()), key_in_frame(3, c_key())};
    std::vector<int> canopy_rows;  // rows where a white canopy top shows above the jumper's column
    const DescentRun run =
        run_descent({12, 0, 0, 0}, keys, {}, 8, [&](int frame, const DescentState& s) {
            if (frame < 4) return;
            const ScreenState& screen = screen_state();
            for (int row : {150, 100, 50}) {
                if (screen.pixels[(row - 10) * kScreenWidthPx + s.jumper_x] == 15 &&
                    screen.pixels[(row - 14) * kScreenWidthPx + s.jumper_x] == 15) {
                    canopy_rows.push_back(frame * 1000 + row);
                }
            }
        });
    ASSERT_EQ(run.frames(), 9);
    const DescentState& after_cut = run.starts[3];
    EXPECT_TRUE(after_cut.canopy_cut);
    EXPECT_FALSE(after_cut.canopy_open);
    EXPECT_EQ(after_cut.canopies_left, 1);
    EXPECT_EQ(after_cut.fall_period, 1);
    EXPECT_EQ(after_cut.cloud_1.y, 150);
    EXPECT_EQ(run.starts[4].cloud_1.y, 100);
    EXPECT_EQ(run.starts[5].cloud_1.y, 50);
    EXPECT_FALSE(run.starts[6].canopy_cut);
    EXPECT_EQ(run.starts[6].cloud_1.y, 350);
    EXPECT_EQ(canopy_rows, (std::vector<int>{4150, 5100, 6050}));
}

// One frame from a prepared state, with at most one key read in it.
struct FrameResult {
    DescentState after;
    Ending ending = Ending::none;
};

FrameResult one_frame(const DescentState& start, std::vector<KeyInput> keys = {},
                      TimeOfDay t = {12, 0, 0, 0}) {
    std::vector<ScriptedKey> scripted;
    for (const KeyInput& k : keys)
        scripted.push_back({ms(1), k});
    const DescentRun run = run_descent(t, scripted, start, 1);
    FrameResult r;
    r.ending = run.ending;
    r.after = run.starts.back();
    return r;
}

DescentState slow_state() {
    DescentState s;
    s.fall_period = 4;  // no scroll step in the next frame (frame_count becomes 1)
    return s;
}

TEST(Descent, CanopyKeysInEachCanopyState) {
    struct Case {
        const char* name;
        int16_t canopies_left;
        bool open;
        KeyInput key;
        int16_t canopies_after;
        bool open_after;
        bool cut_after;
    };
    const Case cases[] = {
        {"space opens the first", 2, false, space_key(), 2, true, false},
        {"c with none open", 2, false, c_key(), 2, false, false},
        {"C never cuts", 2, true, key_input(ScanCode::c, 'C', kModShift), 2, true, false},
        {"c cuts the first", 2, true, c_key(), 1, false, true},
        {"space opens the second", 1, false, space_key(), 1, true, false},
        {"c cuts the second", 1, true, c_key(), 0, false, true},
        {"space with none left", 0, false, space_key(), 0, false, false},
        {"c with none left", 0, false, c_key(), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescentState s;
        s.canopies_left = c.canopies_left;
        s.canopy_open = c.open;
        s.fall_period = 2;
        const FrameResult r = one_frame(s, {c.key});
        ASSERT_EQ(r.ending, Ending::none);
        EXPECT_EQ(r.after.canopies_left, c.canopies_after);
        EXPECT_EQ(r.after.canopy_open, c.open_after);
        EXPECT_EQ(r.after.canopy_cut, c.cut_after);
        if (c.cut_after) {
            EXPECT_EQ(r.after.fall_period, 1);
            EXPECT_EQ(r.after.cloud_1.y, 150);
        }
    }
}

TEST(Descent, SpaceRestartsAStageButNotOnceFullySlowed) {
    DescentState s;
    s.canopy_open = true;
    s.fall_period = 2;
    s.open_timer = 8;
    EXPECT_EQ(one_frame(s, {space_key()}).after.open_timer, 2);
    s.open_timer = 9;
    EXPECT_EQ(one_frame(s).after.fall_period, 3);  // the step at 10
    s.fall_period = 4;
    s.open_timer = 0;
    const FrameResult r = one_frame(s, {space_key()});
    EXPECT_EQ(r.after.fall_period, 4);
    EXPECT_EQ(r.after.open_timer, 0);
}

TEST(Descent, CutThenSpaceNeedsTheLastThreeStages) {
    DescentState s;
    s.canopy_open = true;
    s.fall_period = 3;
    s.open_timer = 5;
    const std::vector<ScriptedKey> keys = {key_in_frame(1, c_key()), key_in_frame(2, space_key())};
    const DescentRun run = run_descent({12, 0, 0, 0}, keys, s, 31);
    ASSERT_EQ(run.frames(), 32);
    // Frame 2 reads the space; its 9th, 18th and 27th frames are frames 10, 19 and 28.
    for (int f = 3; f <= 31; ++f) {
        const int expected = f <= 10 ? 1 : f <= 19 ? 2 : f <= 28 ? 3 : 4;
        EXPECT_EQ(run.starts[f - 1].fall_period, expected) << f;
    }
}

TEST(Descent, CollisionBoundsAreIncluded) {
    struct Case {
        int16_t x, y;
        bool hit;
    };
    const Case cases[] = {{290, 150, true}, {350, 150, true}, {289, 150, false}, {351, 150, false},
                          {320, 140, true}, {320, 180, true}, {320, 139, false}, {320, 181, false},
                          {290, 180, true}, {351, 181, false}};
    for (bool use_b : {false, true}) {
        for (const Case& c : cases) {
            DescentState s = slow_state();
            Obstacle& o = use_b ? s.obstacle_b : s.obstacle_a;
            o = {c.x, c.y, true};
            const FrameResult r = one_frame(s);
            EXPECT_EQ(r.ending, c.hit ? Ending::crash : Ending::none)
                << c.x << "," << c.y << (use_b ? " B" : " A");
        }
    }
}

TEST(Descent, CollisionUsesTheScrolledObstacleAndTheUnsteeredJumper) {
    DescentState s;  // scrolls every frame: A moves from (250, 160) to (290, 150)
    s.obstacle_a = {250, 160, true};
    EXPECT_EQ(one_frame(s, {left_key()}).ending, Ending::crash);
    s.obstacle_a = {249, 160, true};
    EXPECT_EQ(one_frame(s).ending, Ending::none);
}

TEST(Descent, ObstacleAtTheGroundStillCrashes) {
    DescentState s;
    s.altitude = 50;
    s.fall_period = 4;
    s.frame_count = 3;
    s.canopy_open = true;
    EXPECT_EQ(one_frame(s).ending, Ending::safe_arrival);
    s.obstacle_b = {360, 160, true};  // scrolls to (320, 150)
    EXPECT_EQ(one_frame(s).ending, Ending::crash);
}

TEST(Descent, TheGroundIsTestedBeforeTheSlowDownStep) {
    // The frame's scroll step reaches the ground, and its slow-down step would make the fall
    // fully slowed: too late, since the ground is tested first.
    DescentState s;
    s.altitude = 50;
    s.fall_period = 3;
    s.frame_count = 2;  // 3 once the frame is counted: a scroll step
    s.canopy_open = true;
    s.open_timer = 9;  // 10 in this frame's slow-down step, which raises fall_period to 4
    EXPECT_EQ(one_frame(s).ending, Ending::crash);
    s.fall_period = 4;
    s.frame_count = 3;
    s.open_timer = 0;
    EXPECT_EQ(one_frame(s).ending, Ending::safe_arrival);
}

TEST(Descent, ObstaclesRetireOutsideTheirBounds) {
    struct Case {
        int16_t x, y;
        bool retired;
    };
    const Case cases[] = {{0, 0, false},    {640, 350, false}, {-1, 100, true},
                          {641, 100, true}, {100, -1, true},   {100, 351, true}};
    for (const Case& c : cases) {
        DescentState s = slow_state();
        s.obstacle_a = {c.x, c.y, true};
        s.obstacle_b = {c.x, c.y, true};
        const FrameResult r = one_frame(s);
        for (const Obstacle& o : {r.after.obstacle_a, r.after.obstacle_b}) {
            if (c.retired) {
                EXPECT_FALSE(o.active) << c.x << "," << c.y;
            } else {
                EXPECT_TRUE(o.active && o.x == c.x && o.y == c.y) << c.x << "," << c.y;
            }
        }
    }
}

// Finds a time of day at which the given obstacle enters in the first frame from s.
FrameResult first_entry(const DescentState& s, bool want_b) {
    for (int k = 0; k < 3000; ++k) {
        const int hundredths = 3'000'000 + k * 7;
        const TimeOfDay t = time_of_day_at(hundredths);
        const FrameResult r = one_frame(s, {}, t);
        if ((want_b ? r.after.obstacle_b : r.after.obstacle_a).active) return r;
    }
    ADD_FAILURE() << "no entry found";
    return {};
}

TEST(Descent, ObstaclesEnterBelowTheirCloudsAtTheirEdges) {
    DescentState s;  // one scroll step in the frame
    s.cloud_1.y = 100;
    s.cloud_2.y = 150;
    EXPECT_EQ(first_entry(s, false).after.obstacle_a.x, 40);
    EXPECT_EQ(first_entry(s, false).after.obstacle_a.y, 190);
    EXPECT_EQ(first_entry(s, true).after.obstacle_b.x, 600);
    EXPECT_EQ(first_entry(s, true).after.obstacle_b.y, 240);
    // Without a scroll step an entering obstacle stays on its edge and is not retired for it.
    DescentState slow = slow_state();
    slow.cloud_1.y = 50;
    slow.cloud_2.y = 200;
    const Obstacle a = first_entry(slow, false).after.obstacle_a;
    EXPECT_TRUE(a.x == 0 && a.y == 150);
    const Obstacle b = first_entry(slow, true).after.obstacle_b;
    EXPECT_TRUE(b.x == 640 && b.y == 300);
}

TEST(Descent, SteeringStaysWithinBounds) {
    struct Case {
        int16_t x;
        KeyInput key;
        int16_t after;
    };
    const Case cases[] = {
        {320, right_key(), 340},
        {320, left_key(), 300},
        {20, left_key(), 20},
        {620, right_key(), 620},
        {320, key_input(ScanCode::m, 'M', kModShift), 320},  // the letter M never steers
        {320, key_input(ScanCode::k, 'K', kModShift), 320},
        {320, key_input(ScanCode::right, 0, kModCtrl), 320},  // Ctrl+right reads as NUL and 't'
    };
    for (const Case& c : cases) {
        DescentState s = slow_state();
        s.jumper_x = c.x;
        EXPECT_EQ(one_frame(s, {c.key}).after.jumper_x, c.after) << c.x;
    }
}

TEST(Descent, KeysQueuedBeforeTheDescentAreReadOnePerFrame) {
    const std::vector<ScriptedKey> keys = {{0, right_key()}, {0, right_key()}, {0, left_key()}};
    const DescentRun run = run_descent({12, 0, 0, 0}, keys, {}, 5);
    std::vector<int16_t> xs;
    for (const DescentState& s : run.starts)
        xs.push_back(s.jumper_x);
    EXPECT_EQ(xs, (std::vector<int16_t>{320, 340, 360, 340, 340, 340}));
}

TEST(Descent, CloudsStayAtTheLeftUntilTheyReenter) {
    const DescentRun run = run_descent({12, 0, 0, 0}, {}, {}, 8);
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(run.starts[f].cloud_1.left_x, 0);
    // Cloud 1 starts at 100 and re-enters after two scroll steps, cloud 2 after six.
    EXPECT_EQ(run.starts[2].cloud_1.y, 350);
    EXPECT_GE(run.starts[2].cloud_1.left_x, 1);
    EXPECT_EQ(run.starts[5].cloud_2.left_x, 0);
    EXPECT_EQ(run.starts[6].cloud_2.y, 350);
    EXPECT_GE(run.starts[6].cloud_2.left_x, 1);
}

// The real main program after its title act: the descent starts from the initial state, under
// the bright blue sky with the altitude line in light grey, one frame drawn from an empty screen.
TEST(MainProgram, StartsTheDescentUnderTheSkyFromTheInitialState) {
    struct FirstFrame final : PlayObserver {
        bool in_descent = false;
        const DescentState* state = nullptr;
        void act_started(Act act) override { in_descent = act == Act::descent; }
        void descent_frame_starting(const DescentState& s) override {
            if (state == nullptr) {
                EXPECT_EQ(s.jumper_x, 320);
                EXPECT_EQ(s.jumper_y, 150);
                EXPECT_EQ(s.altitude, 15000);
                EXPECT_EQ(s.fall_period, -1);
                EXPECT_EQ(s.frame_count, 0);
                EXPECT_EQ(s.canopies_left, 2);
                EXPECT_FALSE(s.canopy_open);
                EXPECT_EQ(s.open_timer, 0);
                EXPECT_FALSE(s.canopy_cut);
                EXPECT_EQ(s.cloud_1.left_x, 0);
                EXPECT_EQ(s.cloud_1.y, 100);
                EXPECT_EQ(s.cloud_2.left_x, 0);
                EXPECT_EQ(s.cloud_2.y, 300);
                for (const Obstacle* o : {&s.obstacle_a, &s.obstacle_b}) {
                    EXPECT_EQ(o->x, -100);
                    EXPECT_EQ(o->y, -100);
                    EXPECT_FALSE(o->active);
                }
            }
            state = &s;
        }
    } observer;
    HeadlessRun platform;
    int descent_pauses = 0;
    run_checked(
        platform, [&observer] { play_plummet(&observer); }, ExpectedEnd::program_ends,
        [&](const WaitRecord& wait) {
            if (!observer.in_descent || wait.kind != WaitKind::pause) return;
            EXPECT_EQ(wait.background_rgb, kBrightBlueRgb) << "descent pause " << descent_pauses;
            EXPECT_EQ(screen_state().foreground, 7);
            if (descent_pauses++ == 0) {
                EXPECT_EQ(text_on_row(screen_state(), 1, 14), " 15000  feet  ");
            }
        });
    EXPECT_GT(descent_pauses, 10);
}

}  // namespace
