#include <gtest/gtest.h>

#include <cmath>

#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/timing.h"
#include "tests/test_support.h"

namespace {

TEST(SleepTicksTest, TicksOfATimedWait) {
    struct Case {
        int32_t seconds;
        uint32_t ticks;
    };
    const Case cases[] = {{1, 18},
                          {2, 36},
                          {3, 55},
                          {4, 73},
                          {5, 91},
                          {10, 182},
                          {131071, 18 * 131071 + 131073 / 5},
                          // untimed: only a key ends these
                          {0, 0},
                          {-1, 0},
                          {131072, 0},
                          {INT32_MIN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sleep_ticks(c.seconds), c.ticks) << c.seconds;
}

TEST(TickTimeTest, TicksFallAtTheirRateRoundedUp) {
    EXPECT_EQ(tick_time_ns(0), 0);
    for (int64_t k : {1, 2, 18, 36, 1000, 1'573'040, 100'000'000}) {
        const double exact_ns = static_cast<double>(k) * 1e9 / kTicksPerSecond;
        EXPECT_NEAR(static_cast<double>(tick_time_ns(k)), exact_ns, 1.0 + exact_ns * 1e-12) << k;
        EXPECT_LT(tick_time_ns(k - 1), tick_time_ns(k));
        // The first tick strictly later than a tick's own time is the next one.
        EXPECT_EQ(first_tick_after(tick_time_ns(k)), k + 1);
        EXPECT_EQ(first_tick_after(tick_time_ns(k) - 1), k);
    }
}

TEST(CountedPauseTest, PassesMatchASingleCounterLoop) {
    for (float n : {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3000.0f, 4999.5f, 5000.0f, 200000.0f}) {
        int64_t passes = 0;
        float counter = 1;
        while (counter <= n) {
            counter = counter + 1;
            ++passes;
        }
        EXPECT_EQ(counted_pause_passes(n), passes) << n;
    }
    EXPECT_EQ(counted_pause_passes(5000), 5000);
    EXPECT_EQ(counted_pause_passes(std::nanf("")), 0);
    // A counter of 2^24 no longer grows: the count is held there instead of never ending.
    EXPECT_EQ(counted_pause_passes(16777216.0f), 16777216);
    EXPECT_EQ(counted_pause_passes(1e30f), 16777216);
}

// Runs one wait at virtual time start_ms with the given keys, and reports when it ended and
// what the queue held then.
struct WaitOutcome {
    int64_t end_ns = 0;
    int queued = 0;
    Text first_key;
    int exit_status = 0;
};

template <typename Wait>
WaitOutcome run_wait(std::vector<ScriptedKey> keys, int64_t start_ms, Wait wait) {
    HeadlessRun platform({{12, 0, 0, 0}, std::move(keys)});
    WaitOutcome outcome;
    const RunResult result = run_headless(platform, [&] {
        set_screen_mode();
        if (start_ms > 0) counted_pause(static_cast<float>(start_ms * 100));  // 10 us a count
        wait();
        outcome.end_ns = platform.now_ns();
        outcome.queued = key_queue_length();
        outcome.first_key = poll_key();
    });
    outcome.exit_status = result.exit_status;
    return outcome;
}

TEST(SleepTest, TimedWaitEndsAtItsLastTick) {
    for (int32_t seconds : {1, 2, 5}) {
        const WaitOutcome o = run_wait({}, 0, [&] { sleep_seconds(seconds); });
        EXPECT_EQ(o.end_ns, tick_time_ns(sleep_ticks(seconds))) << seconds;
    }
    // Started between ticks, the wait still ends on a tick: 18 ticks after the first one due.
    const WaitOutcome o = run_wait({}, 30, [] { sleep_seconds(1); });
    EXPECT_EQ(o.end_ns, tick_time_ns(first_tick_after(ms(30)) + 17));
    EXPECT_GT(o.end_ns - ms(30), tick_time_ns(17));
    EXPECT_LE(o.end_ns - ms(30), tick_time_ns(18));
}

TEST(SleepTest, KeyDownEndsTheWaitAndStaysQueued) {
    const WaitOutcome o =
        run_wait({{ms(300), key_input(ScanCode::space)}}, 0, [] { sleep_seconds(1); });
    EXPECT_EQ(o.end_ns, ms(300));
    EXPECT_EQ(o.queued, 1);
    EXPECT_EQ(o.first_key, " ");
}

TEST(SleepTest, KeysQueuedBeforeTheWaitDoNotEndIt) {
    const WaitOutcome o =
        run_wait({{ms(10), key_input(ScanCode::space)}, {ms(20), key_input(ScanCode::c, 'c')}}, 50,
                 [] { sleep_seconds(1); });
    EXPECT_GT(o.end_ns, ms(900));
    EXPECT_EQ(o.queued, 2);
    EXPECT_EQ(o.first_key, " ");
}

TEST(SleepTest, ModifiersAndBreakEndTheWaitLeavingNothing) {
    for (const KeyInput& key :
         {key_input(ScanCode::left_shift, 0, kModShift), key_input(ScanCode::caps_lock),
          key_input(ScanCode::pause, 0, kModCtrl), key_input(ScanCode::num_lock, 0, kModCtrl)}) {
        const WaitOutcome o = run_wait({{ms(200), key}}, 0, [] { sleep_seconds(2); });
        EXPECT_EQ(o.end_ns, ms(200));
        EXPECT_EQ(o.queued, 0);
    }
}

TEST(SleepTest, UntimedWaitsEndOnlyAtAKey) {
    for (int32_t seconds : {0, -1, 131072}) {
        const WaitOutcome o = run_wait({{ms(60'000), key_input(ScanCode::space)}}, 0,
                                       [&] { sleep_seconds(seconds); });
        EXPECT_EQ(o.end_ns, ms(60'000)) << seconds;
        EXPECT_EQ(o.first_key, " ");
    }
}

TEST(CountedPauseTest, PauseTakesItsTimeAndQueuesKeysWithoutEnding) {
    const WaitOutcome o =
        run_wait({{ms(20), key_input(ScanCode::space)}, {ms(40), key_input(ScanCode::right)}}, 0,
                 [] { counted_pause(5000); });
    EXPECT_EQ(o.end_ns, 5000 * kPauseNsPerCount);
    EXPECT_EQ(o.queued, 2);
    EXPECT_EQ(o.first_key, " ");
}

TEST(ClockTest, SecondsSinceMidnight) {
    struct Case {
        TimeOfDay time;
        int64_t elapsed_ns;
        float seconds;
    };
    const Case cases[] = {
        {{12, 0, 0, 50}, 0, 43200.5f},
        {{0, 0, 0, 0}, 0, 0.0f},
        {{23, 59, 59, 99}, 0, 86399.99f},  // a multiple of 1/128 s at this size
        {{23, 59, 59, 99}, ms(10), 0.0f},  // midnight wraps to 0
        {{18, 12, 16, 1}, 0, 65536.01f},
        {{12, 0, 0, 0}, ms(1234), 43201.23f},  // whole hundredths, truncated
    };
    for (const Case& c : cases) {
        HeadlessRun platform({c.time, {}});
        float seconds = -1;
        run_headless(platform, [&] {
            set_screen_mode();
            if (c.elapsed_ns > 0)
                counted_pause(static_cast<float>(c.elapsed_ns / kPauseNsPerCount));
            seconds = clock_seconds();
        });
        EXPECT_EQ(seconds, c.seconds) << c.time.hours << ":" << c.time.minutes;
    }
    EXPECT_EQ(86399.99f, 86400.0f - 1.0f / 128.0f);
}

}  // namespace
