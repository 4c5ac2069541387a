// The clock services: the ticks of a timed wait and their times, the counted pause, the waits
// with their keys, and the time of day, run as whole programs on the headless platform.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/timing.h"
#include "tests/checked_run.h"

namespace {

TEST(SleepTicks, TicksOfATimedWait) {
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

TEST(TickTime, TicksFallAtTheirRateRoundedUp) {
    // Tick k at k / 18.2065 s, rounded up to a whole nanosecond.
    const struct {
        int64_t k;
        int64_t time_ns;
    } cases[] = {{0, 0},
                 {1, 54'925'439},
                 {2, 109'850'878},
                 {18, 988'657'897},
                 {36, 1'977'315'794},
                 {91, 4'998'214'924},
                 {1000, 54'925'438'717},
                 {1'573'040, 86'399'912'119'299},  // the last tick of a day
                 {100'000'000, 5'492'543'871'694'176}};
    for (const auto& c : cases) {
        EXPECT_EQ(tick_time_ns(c.k), c.time_ns) << c.k;
        if (c.k == 0) continue;
        EXPECT_LT(tick_time_ns(c.k - 1), tick_time_ns(c.k));
        // The first tick strictly later than a tick's own time is the next one.
        EXPECT_EQ(first_tick_after(c.time_ns), c.k + 1);
        EXPECT_EQ(first_tick_after(c.time_ns - 1), c.k);
    }
}

TEST(CountedPause, PassesMatchASingleCounterLoop) {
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
};

template <typename Wait>
WaitOutcome run_wait(std::vector<ScriptedKey> keys, int64_t start_ms, Wait wait) {
    HeadlessRun platform({{12, 0, 0, 0}, std::move(keys)});
    WaitOutcome outcome;
    run_checked(platform, [&] {
        set_screen_mode();
        if (start_ms > 0) counted_pause(static_cast<float>(start_ms * 100));  // 10 us a count
        wait();
        outcome.end_ns = platform.now_ns();
        outcome.queued = key_queue_length();
        outcome.first_key = poll_key();
    });
    return outcome;
}

TEST(SleepSeconds, TimedWaitEndsAtItsLastTick) {
    // Ticks 18, 36 and 91.
    const struct {
        int32_t seconds;
        int64_t end_ns;
    } cases[] = {{1, 988'657'897}, {2, 1'977'315'794}, {5, 4'998'214'924}};
    for (const auto& c : cases)
        EXPECT_EQ(run_wait({}, 0, [&] { sleep_seconds(c.seconds); }).end_ns, c.end_ns) << c.seconds;
    // Started between ticks, the wait still ends on a tick: the 18th later than its start, tick
    // 18 from 30 ms (tick 1 is at 54.9 ms) and tick 19 from 60 ms.
    EXPECT_EQ(run_wait({}, 30, [] { sleep_seconds(1); }).end_ns, 988'657'897);
    EXPECT_EQ(run_wait({}, 60, [] { sleep_seconds(1); }).end_ns, 1'043'583'336);
}

TEST(SleepSeconds, KeyDownEndsTheWaitAndStaysQueued) {
    const WaitOutcome o =
        run_wait({{ms(300), key_input(ScanCode::space)}}, 0, [] { sleep_seconds(1); });
    EXPECT_EQ(o.end_ns, ms(300));
    EXPECT_EQ(o.queued, 1);
    EXPECT_EQ(o.first_key, " ");
}

TEST(SleepSeconds, KeysQueuedBeforeTheWaitDoNotEndIt) {
    const WaitOutcome o =
        run_wait({{ms(10), key_input(ScanCode::space)}, {ms(20), key_input(ScanCode::c, 'c')}}, 50,
                 [] { sleep_seconds(1); });
    EXPECT_GT(o.end_ns, ms(900));
    EXPECT_EQ(o.queued, 2);
    EXPECT_EQ(o.first_key, " ");
}

TEST(SleepSeconds, ModifiersAndBreakEndTheWaitLeavingNothing) {
    for (const KeyInput& key :
         {key_input(ScanCode::left_shift, 0, kModShift), key_input(ScanCode::caps_lock),
          key_input(ScanCode::pause, 0, kModCtrl), key_input(ScanCode::num_lock, 0, kModCtrl)}) {
        const WaitOutcome o = run_wait({{ms(200), key}}, 0, [] { sleep_seconds(2); });
        EXPECT_EQ(o.end_ns, ms(200));
        EXPECT_EQ(o.queued, 0);
    }
}

TEST(SleepSeconds, UntimedWaitsEndOnlyAtAKey) {
    for (int32_t seconds : {0, -1, 131072}) {
        const WaitOutcome o = run_wait({{ms(60'000), key_input(ScanCode::space)}}, 0,
                                       [&] { sleep_seconds(seconds); });
        EXPECT_EQ(o.end_ns, ms(60'000)) << seconds;
        EXPECT_EQ(o.first_key, " ");
    }
}

TEST(CountedPause, PauseTakesItsTimeAndQueuesKeysWithoutEnding) {
    const WaitOutcome o =
        run_wait({{ms(20), key_input(ScanCode::space)}, {ms(40), key_input(ScanCode::right)}}, 0,
                 [] { counted_pause(5000); });
    EXPECT_EQ(o.end_ns, ms(50));
    EXPECT_EQ(o.queued, 2);
    EXPECT_EQ(o.first_key, " ");
}

// What clock_seconds reads elapsed_ms after a start at the time of day.
float clock_after(TimeOfDay time, int64_t elapsed_ms) {
    HeadlessRun platform({time, {}});
    float seconds = -1;
    run_checked(platform, [&] {
        set_screen_mode();
        if (elapsed_ms > 0) counted_pause(static_cast<float>(elapsed_ms * 100));  // 10 us a count
        seconds = clock_seconds();
    });
    return seconds;
}

TEST(ClockSeconds, SecondsSinceMidnight) {
    struct Case {
        TimeOfDay time;
        int64_t elapsed_ms;
        float seconds;
    };
    const Case cases[] = {
        {{12, 0, 0, 50}, 0, 43200.5f},
        {{0, 0, 0, 0}, 0, 0.0f},
        // 86399.99 lies between singles 1/128 apart and reads as the nearer one.
        {{23, 59, 59, 99}, 0, 86400.0f - 1.0f / 128.0f},
        {{23, 59, 59, 99}, 10, 0.0f},  // midnight wraps to 0
        {{18, 12, 16, 1}, 0, 65536.01f},
        {{12, 0, 0, 0}, 1234, 43201.23f},  // whole hundredths, truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(clock_after(c.time, c.elapsed_ms), c.seconds)
            << c.time.hours << ":" << c.time.minutes << " + " << c.elapsed_ms << " ms";
}

TEST(ClockSeconds, EveryHundredthOfTheDaysLastSecondReadsHigher) {
    // Singles are 1/128 s apart here, yet each hundredth still reads above the one before.
    float before = clock_after({23, 59, 59, 0}, 0);
    EXPECT_EQ(before, 86399.0f);
    for (int hundredths = 1; hundredths <= 99; ++hundredths) {
        const float now = clock_after({23, 59, 59, hundredths}, 0);
        EXPECT_GT(now, before) << "23:59:59." << hundredths;
        EXPECT_LT(now, 86400.0f) << "23:59:59." << hundredths;
        before = now;
    }
}

}  // namespace
