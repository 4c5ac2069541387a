// The virtual timeline on a platform with a real clock and a keyboard: key-downs stamped inside
// the waits that take them, whatever the real timing, and a run recorded this way replayed
// headless frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "game/descent.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/timeline.h"
#include "runtime/timing.h"
#include "script/script.h"
#include "tests/live_platform.h"
#include "tests/test_support.h"

namespace {

// Everything a run shows and takes, in order: each frame's wait, time and pixels, the descent's
// state at each frame, and each key-down with its stamp.
class RunLog final : public RunObserver, public PlayObserver {
  public:
    void run_started(const TimeOfDay& start) override {
        start_time = start;
        log << "start " << hundredths_of_day(start) << "\n";
    }
    void wait_started(const WaitStart& wait) override {
        uint64_t hash = 1469598103934665603u;
        for (int i = 0; i < kScreenWidthPx * kScreenHeightPx; ++i)
            hash = (hash ^ wait.frame.pixels[i]) * 1099511628211u;
        for (uint32_t rgb : wait.frame.rgb)
            hash = (hash ^ rgb) * 1099511628211u;
        log << "wait " << static_cast<int>(wait.kind) << " " << wait.count << " " << wait.time_ns
            << " " << hash << " queue " << key_queue_length() << "\n";
    }
    void key_taken(const TakenKey& key) override {
        keys.push_back({key.time_ns, key.input});
        log << "key " << key.time_ns << "\n";
    }
    void run_ended(RunEnd end) override { log << "end " << static_cast<int>(end) << "\n"; }
    void act_started(Act act) override { log << "act " << static_cast<int>(act) << "\n"; }
    void descent_frame_starting(const DescentState& s) override {
        log << "frame " << s.altitude << " " << s.jumper_x << " " << s.fall_period << " "
            << s.canopy_open << " " << s.canopy_cut << " " << s.obstacle_a.active
            << s.obstacle_b.active << "\n";
    }

    TimeOfDay start_time;
    std::vector<ScriptedKey> keys;
    std::ostringstream log;
};

struct LiveRun {
    int exit_status = 0;
    std::string log;
    RunScript recording;
};

LiveRun play_live(LivePlatform& platform, const std::function<void(PlayObserver*)>& body,
                  const RunScript* script = nullptr) {
    RunLog log;
    LiveRun run;
    run.exit_status = run_program(
        platform, [&] { body(&log); }, RunSetup{&log, script});
    run.log = log.log.str();
    run.recording = {log.start_time, log.keys};
    return run;
}

std::string play_headless(const RunScript& script, const std::function<void(PlayObserver*)>& body) {
    HeadlessPlatform platform;
    RunLog log;
    run_program(
        platform, [&] { body(&log); }, RunSetup{&log, &script});
    return log.log.str();
}

// The recording as a script's text and back: the file a window run leaves.
RunScript through_text(const RunScript& recording) {
    std::string text = script_start_line(recording.start_time);
    for (const ScriptedKey& key : recording.keys)
        text += script_key_line(key.time_ns, key_name(key.input).value_or("?"));
    ParsedScript parsed = parse_script(text);
    EXPECT_FALSE(parsed.error.has_value()) << parsed.error->message;
    return parsed.script;
}

const std::function<void(PlayObserver*)> kGame = [](PlayObserver* o) { play_plummet(o); };

// The stamps of the keys a run took, for runs of one wait after a pause of start_ms.
std::vector<int64_t> stamps_of(const LiveRun& run) {
    std::vector<int64_t> stamps;
    for (const ScriptedKey& key : run.recording.keys)
        stamps.push_back(key.time_ns);
    return stamps;
}

KeyInput space() {
    return key_input(ScanCode::space, ' ');
}

TEST(Timeline, KeyInASleepEndsItAtItsStampInsideTheWait) {
    // The sleep starts at real 10 ms (a pause of 10 ms first); the key comes 300 ms later.
    LivePlatform platform({{ms(310), space()}});
    int64_t end_ns = 0;
    const LiveRun run = play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        counted_pause(1000);
        sleep_seconds(1);
        end_ns = virtual_now_ns();
    });
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{ms(310)}));
    EXPECT_EQ(end_ns, ms(310));
}

TEST(Timeline, AKeyTakenAtAWaitsStartIsStampedAtItsFirstNanosecond) {
    // The pause of 10 ms wakes 100 ms late without reading the key that came meanwhile; the
    // sleep after it takes the key as it begins. The key reached the queue after everything the
    // program did at the sleep's start, so it is stamped 1 ns in and ends the sleep there, as
    // the same key in a script at that time does.
    LivePlatform platform({{ms(50), space()}});
    platform.stall_ns = [] { return ms(100); };
    platform.reads_when_late = [] { return false; };
    int64_t end_ns = 0;
    const LiveRun run = play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        counted_pause(1000);
        sleep_seconds(1);
        end_ns = virtual_now_ns();
    });
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{ms(10) + 1}));
    EXPECT_EQ(end_ns, ms(10) + 1);
    EXPECT_EQ(play_headless(through_text(run.recording),
                            [](PlayObserver*) {
                                set_screen_mode();
                                counted_pause(1000);
                                sleep_seconds(1);
                                EXPECT_EQ(virtual_now_ns(), ms(10) + 1);
                            })
                  .empty(),
              false);
}

TEST(Timeline, KeysAfterAWaitsNominalEndAreStampedAtItsEnd) {
    // The pause of 50 ms wakes 200 ms late and reads the key that came at 120 ms: the key is
    // stamped at the pause's nominal end, and the frame after the pause reads it.
    LivePlatform platform({{ms(120), space()}});
    bool first = true;
    platform.stall_ns = [&] {
        const int64_t stall = first ? ms(200) : 0;
        first = false;
        return stall;
    };
    std::string read;
    const LiveRun run = play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        counted_pause(5000);
        read = poll_key();
        counted_pause(5000);
    });
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{ms(50)}));
    EXPECT_EQ(read, " ");
}

TEST(Timeline, VirtualTimeMovesByTheWaitsLengthWhateverTheRealTime) {
    LivePlatform platform({});
    std::mt19937 rng(7);
    platform.stall_ns = [&] { return static_cast<int64_t>(rng() % 30'000'000); };
    platform.present_ns = [&] { return static_cast<int64_t>(rng() % 5'000'000); };
    std::vector<int64_t> times;
    std::vector<float> clocks;
    play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        for (int i = 0; i < 100; ++i) {
            counted_pause(5000);
            times.push_back(virtual_now_ns());
            clocks.push_back(clock_seconds());
        }
    });
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(times[i], ms(50) * (i + 1));
        // The time of day is the start's (noon, read once) plus virtual time, not the clock's.
        EXPECT_EQ(clocks[i], static_cast<float>((4'320'000 + 5 * (i + 1)) / 100.0));
    }
    EXPECT_GT(platform.now_ns(), ms(5000) + ms(200));  // real time ran well ahead
    EXPECT_EQ(platform.time_of_day_reads, 1);
}

TEST(Timeline, KeysAfterTheOneThatEndedASleepShareItsStamp) {
    // Three keys come in one read of events during the sleep; the first ends the sleep and the
    // others are stamped with it, so that a replay too queues them before the program goes on.
    LivePlatform platform({{ms(400), space()},
                           {ms(400), key_input(ScanCode::c, 'c')},
                           {ms(400), key_input(ScanCode::right)}});
    std::string read;
    const LiveRun run = play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        sleep_seconds(1);
        read = poll_key();
        read += poll_key();
    });
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{ms(400), ms(400), ms(400)}));
    EXPECT_EQ(read, " c");
}

TEST(Timeline, ThePauseKeyHoldsTheRunUntilTheNextKey) {
    const KeyInput pause_key = key_input(ScanCode::pause);
    // Pause at 20 ms into the first frame, the next key (c) 5 s later ends the hold and is not
    // given to the game; Shift alone does not end it; the space after the hold is.
    LivePlatform platform({{ms(20), pause_key},
                           {ms(3000), key_input(ScanCode::left_shift, 0, kModShift)},
                           {ms(5020), key_input(ScanCode::c, 'c')},
                           {ms(5040), space()}});
    std::vector<int64_t> wait_times;
    std::string read;
    const LiveRun run = play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        counted_pause(5000);
        read = poll_key();
        wait_times.push_back(virtual_now_ns());
        counted_pause(5000);
        wait_times.push_back(virtual_now_ns());
    });
    // Held from real 20 ms to 5020 ms: the first pause ends at real 5050 ms, virtual 50 ms; the
    // space at real 5040 ms is 20 ms into virtual time's frame.
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{ms(40)}));
    EXPECT_EQ(read, " ");
    EXPECT_EQ(wait_times, (std::vector<int64_t>{ms(50), ms(100)}));
    EXPECT_GE(platform.now_ns(), ms(5100));
}

TEST(Timeline, QuitDuringAHoldEndsTheRun) {
    LivePlatform platform({{ms(20), key_input(ScanCode::pause)}});  // then nothing: quit
    RunEnd end = RunEnd::normal;
    struct EndSeen final : RunObserver {
        RunEnd* end;
        explicit EndSeen(RunEnd* e) : end(e) {}
        void run_ended(RunEnd e) override { *end = e; }
    } seen(&end);
    const int status = run_program(
        platform,
        [] {
            set_screen_mode();
            counted_pause(5000);
            ADD_FAILURE() << "the hold ended";
        },
        RunSetup{&seen});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(end, RunEnd::quit);
}

TEST(Timeline, AScriptedRunIgnoresTheKeyboardButNotItsHold) {
    const RunScript script{{12, 0, 0, 0}, {{ms(30), key_input(ScanCode::c, 'c')}}};
    LivePlatform platform({{ms(10), space()},
                           {ms(20), key_input(ScanCode::pause)},
                           {ms(2000), space()},
                           {ms(2010), space()}});
    std::string read;
    const LiveRun run = play_live(
        platform,
        [&](PlayObserver*) {
            set_screen_mode();
            counted_pause(5000);
            read = poll_key();
            read += poll_key();
        },
        &script);
    EXPECT_EQ(read, "c");  // only the script's key
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{ms(30)}));
    EXPECT_GE(platform.now_ns(), ms(2030));  // the pause waited out the hold
}

// Esc stops a replay that it may stop, from a hold too; elsewhere Esc only ends the hold.
TEST(Timeline, EscStopsAReplayFromItsHold) {
    const RunScript script{{12, 0, 0, 0}, {{ms(3000), key_input(ScanCode::c, 'c')}}};
    for (const EscapeInReplay escape : {EscapeInReplay::stops, EscapeInReplay::ignored}) {
        LivePlatform platform(
            {{ms(20), key_input(ScanCode::pause)}, {ms(500), key_input(ScanCode::escape, 27)}});
        RunLog log;
        std::string read;
        const int status = run_program(
            platform,
            [&] {
                set_screen_mode();
                counted_pause(5000);
                sleep_seconds(5);
                read = poll_key();
            },
            RunSetup{&log, &script, DisplayAtEnd::close, escape});
        EXPECT_EQ(status, 0);
        if (escape == EscapeInReplay::stops) {
            EXPECT_EQ(read, "");  // stopped before the script's key
            EXPECT_NE(
                log.log.str().find("end " + std::to_string(static_cast<int>(RunEnd::stopped))),
                std::string::npos)
                << log.log.str();
            EXPECT_LT(platform.now_ns(), ms(1000));
        } else {
            EXPECT_EQ(read, "c");  // the hold ended, the replay went on to the script's key
        }
    }
}

TEST(Timeline, AWaitOfNoLengthTakesNoKeys) {
    LivePlatform platform({{ms(0), space()}});
    int waits_before = 0;
    const LiveRun run = play_live(platform, [&](PlayObserver*) {
        set_screen_mode();
        waits_before = platform.waits;
        counted_pause(0);
        EXPECT_EQ(platform.waits, waits_before);
        EXPECT_EQ(key_queue_length(), 0);
        counted_pause(10);
    });
    EXPECT_EQ(stamps_of(run), (std::vector<int64_t>{1}));
}

// The property that makes a recording exact: a run on a live machine, with key-downs at random
// real times in every act, random stalls and slow presents, and the headless replay of its
// recording (as the script text a window run leaves) show the same frames at the same times,
// the same descent states and take the same keys with the same stamps.
TEST(Timeline, ALiveRunReplaysHeadlessFrameForFrame) {
    std::mt19937 rng(20240607);
    // The last three neither steer nor open: the careful runs take only those.
    const KeyInput keys[] = {space(),
                             key_input(ScanCode::c, 'c'),
                             key_input(ScanCode::left),
                             key_input(ScanCode::right),
                             key_input(ScanCode::q, 'a'),
                             key_input(ScanCode::pause, 0, kModCtrl),
                             key_input(ScanCode::left_shift, 0, kModShift),
                             key_input(ScanCode::x, 'x'),
                             key_input(ScanCode::pause)};
    int endings[2] = {0, 0};
    for (int run_index = 0; run_index < 30; ++run_index) {
        std::vector<LivePlatform::Arrival> arrivals;
        // A third of the runs play carefully, so that some reach the landing: one space early
        // in the descent, then only keys that do not steer.
        const bool careful = run_index % 3 == 1;
        if (careful) arrivals.push_back({ms(4300 + rng() % 1500), space()});
        const size_t choices = careful ? 3 : std::size(keys);
        int64_t t = static_cast<int64_t>(rng() % 2'000'000'000);
        while (t < 90'000'000'000) {
            // Bursts of keys at the same moment now and then, as one read of events.
            const int burst = rng() % 8 == 0 ? 3 : 1;
            for (int i = 0; i < burst; ++i)
                arrivals.push_back({t, keys[std::size(keys) - 1 - rng() % choices]});
            t += static_cast<int64_t>(rng() % (run_index % 3 == 0 ? 3'000'000'000 : 400'000'000));
        }
        arrivals.push_back({ms(1'000'000), space()});  // so that every hold ends
        const TimeOfDay wall = time_of_day_at(static_cast<int64_t>(rng() % kHundredthsPerDay));
        LivePlatform platform(arrivals, wall);
        platform.stall_ns = [&] {
            return rng() % 10 == 0 ? static_cast<int64_t>(rng() % ms(80)) : int64_t{0};
        };
        platform.reads_when_late = [&] { return rng() % 2 == 0; };
        platform.present_ns = [&] { return static_cast<int64_t>(rng() % ms(3)); };
        const LiveRun live = play_live(platform, kGame);
        const std::string replayed = play_headless(through_text(live.recording), kGame);
        ASSERT_EQ(live.log, replayed) << "run " << run_index;
        ++endings[live.log.find("act 3") != std::string::npos ? 1 : 0];
    }
    // Both endings were reached among the runs.
    EXPECT_GT(endings[0], 0);
    EXPECT_GT(endings[1], 0);
}

}  // namespace
