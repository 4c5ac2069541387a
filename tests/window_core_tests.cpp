// What the window backends share, on a fake clock: the clock that stands still while the window
// is minimised or hidden, the wait that wakes early and sleeps the rest precisely (against a
// model of a system whose event waits end late), and the timing trace that never replaces a file
// and, in the real game, names the present that first shows a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/descent.h"
#include "platform/window_core/held_clock.h"
#include "platform/window_core/precise_wait.h"
#include "platform/window_core/window_platform.h"
#include "platform/window_core/window_trace.h"
#include "runtime/platform.h"
#include "runtime/program.h"
#include "tests/temp_folder.h"

namespace {

constexpr int64_t kUs = 1'000;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kS = 1'000'000'000;

// --- The held clock ---------------------------------------------------------------------------

enum class Change : uint8_t { minimise, restore, hide, show, look };

struct ClockStep {
    int64_t raw_ns;
    Change change;
    int64_t expected_now_ns;  // the clock right after the change
};

TEST(HeldClock, StandsStillWhileMinimisedOrHidden) {
    const struct {
        const char* name;
        std::vector<ClockStep> steps;
    } cases[] = {
        {"runs with the system's clock", {{0, Change::look, 0}, {7 * kS, Change::look, 7 * kS}}},
        {"minimised from 1 s to 4 s",
         {{1 * kS, Change::minimise, 1 * kS},
          {3 * kS, Change::look, 1 * kS},
          {4 * kS, Change::restore, 1 * kS},
          {5 * kS, Change::look, 2 * kS}}},
        {"hidden from 2 s to 3 s, then minimised from 5 s to 9 s",
         {{2 * kS, Change::hide, 2 * kS},
          {3 * kS, Change::show, 2 * kS},
          {5 * kS, Change::minimise, 4 * kS},
          {9 * kS, Change::restore, 4 * kS},
          {10 * kS, Change::look, 5 * kS}}},
        // Shown while still minimised, or restored while still hidden: held until both end.
        {"hidden and minimised at once",
         {{1 * kS, Change::hide, 1 * kS},
          {2 * kS, Change::minimise, 1 * kS},
          {3 * kS, Change::show, 1 * kS},
          {4 * kS, Change::look, 1 * kS},
          {6 * kS, Change::restore, 1 * kS},
          {7 * kS, Change::minimise, 2 * kS},
          {8 * kS, Change::hide, 2 * kS},
          {9 * kS, Change::restore, 2 * kS},
          {11 * kS, Change::show, 2 * kS},
          {12 * kS, Change::look, 3 * kS}}},
        // A second minimise (or hide) in a hold does not start it again.
        {"told twice",
         {{1 * kS, Change::minimise, 1 * kS},
          {2 * kS, Change::minimise, 1 * kS},
          {3 * kS, Change::restore, 1 * kS},
          {4 * kS, Change::restore, 2 * kS},
          {5 * kS, Change::hide, 3 * kS},
          {6 * kS, Change::hide, 3 * kS},
          {8 * kS, Change::show, 3 * kS},
          {9 * kS, Change::look, 4 * kS}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldClock clock;
        for (const ClockStep& step : c.steps) {
            switch (step.change) {
                case Change::minimise:
                    clock.set_minimised(true, step.raw_ns);
                    break;
                case Change::restore:
                    clock.set_minimised(false, step.raw_ns);
                    break;
                case Change::hide:
                    clock.set_hidden(true, step.raw_ns);
                    break;
                case Change::show:
                    clock.set_hidden(false, step.raw_ns);
                    break;
                case Change::look:
                    break;
            }
            EXPECT_EQ(clock.now_ns(step.raw_ns), step.expected_now_ns) << "at raw " << step.raw_ns;
        }
    }
}

TEST(HeldClock, IsHeldWhileEitherHolds) {
    HeldClock clock;
    EXPECT_FALSE(clock.held());
    clock.set_minimised(true, 0);
    EXPECT_TRUE(clock.held());
    clock.set_hidden(true, 0);
    clock.set_minimised(false, 0);
    EXPECT_TRUE(clock.held());
    clock.set_hidden(false, 0);
    EXPECT_FALSE(clock.held());
}

// --- The precise wait -------------------------------------------------------------------------

// A system whose event waits end late, by a fixed part and a share of their length, and count
// their timeout in whole units; and whose precise sleep ends kRestLateNs late. Or one whose
// event wait is set to end at a time of its clock, and ends late by the fixed part alone.
struct FakeSystem {
    int64_t late_base_ns = 0;
    int64_t late_per_million = 0;
    int64_t unit_ns = 1;  // the event wait's timeout, rounded down to these
    bool waits_until = false;
};

constexpr int64_t kRestLateNs = 20 * kUs;

// The clock of the fake window's system, which its backend reads as the system's monotonic one.
int64_t fake_now_ns = 0;
int64_t fake_clock() {
    return fake_now_ns;
}

struct NoGamepads final : WindowGamepads {
    bool send_keys(int64_t /*now_ns*/, KeySink& /*keys*/) override { return false; }
    int64_t next_look_ns(int64_t /*now_ns*/, const KeySink& /*keys*/) const override {
        return kNoDeadline;
    }
};

// What comes to the fake window: a key-down, or the window closed.
struct Coming {
    int64_t at_ns = 0;
    bool quit = false;
    KeyInput input{};  // the key-down, when it is not the window closed
};

// FNV-1a of a frame's pixels and colours.
uint64_t frame_digest(const Frame& frame) {
    uint64_t digest = 0xcbf29ce484222325;
    const auto add = [&digest](uint64_t byte) { digest = (digest ^ byte) * 0x100000001b3; };
    if (frame.pixels != nullptr)
        for (int i = 0; i < kScreenWidthPx * kScreenHeightPx; ++i)
            add(frame.pixels[i]);
    for (const uint32_t rgb : frame.rgb)
        add(rgb);
    return digest;
}

// A window backend on the fake system, with the skeleton's real wait over its primitives: an
// event wait ends at the first event that comes, else late as FakeSystem says; a rest ends
// kRestLateNs late and takes the events after it.
class FakeWindow final : public WindowPlatform {
  public:
    FakeWindow(WakeMargin margin, int64_t shortest_event_wait_ns, FakeSystem system)
        : WindowPlatform(fake_clock, margin, shortest_event_wait_ns), system_(system) {}
    bool open_display() override { return true; }
    void close_display() override {}
    // Shown as a backend shows a frame, in the trace when it is on; a digest of each is kept.
    void present(const Frame& frame) override {
        traced_display(WindowTrace::Kind::present,
                       [&](DisplayTime& /*time*/) { shown.push_back(frame_digest(frame)); });
    }
    void start_trace(const std::filesystem::path& path) { trace_.start(path.string().c_str()); }
    void write_trace() { trace_.write(); }

    std::vector<Coming> coming;   // in time order
    std::vector<uint64_t> shown;  // the frames presented
    int event_waits = 0;
    int rests = 0;
    int64_t latest_event_wait_end_ns = 0;  // when the last event wait woke

  private:
    bool window_open() const override { return true; }
    std::optional<WaitEnd> take_events(WakeOnKey wake, KeySink& keys) override {
        bool quit = false;
        bool key_down = false;
        for (; next_ < coming.size() && coming[next_].at_ns <= fake_now_ns; ++next_) {
            quit |= coming[next_].quit;
            if (!coming[next_].quit) {
                keys.send_key(coming[next_].input);
                note_key_queued(keys);
                key_down = true;
            }
        }
        return map_events(quit, false, key_down, wake);
    }
    std::optional<WaitEnd> wait_for_events(int64_t length_ns, int64_t end_raw_ns, WakeOnKey wake,
                                           KeySink& keys) override {
        ++event_waits;
        const int64_t event_ns = next_ < coming.size() ? coming[next_].at_ns : kNoDeadline;
        if (length_ns == kNoDeadline || event_ns <= fake_now_ns + length_ns) {
            fake_now_ns = std::max(fake_now_ns, event_ns);
        } else if (system_.waits_until) {
            fake_now_ns = end_raw_ns + system_.late_base_ns;
        } else {
            const int64_t asked_ns = length_ns / system_.unit_ns * system_.unit_ns;
            const int64_t set_for_ns = fake_now_ns + asked_ns;
            fake_now_ns =
                set_for_ns + system_.late_base_ns + asked_ns / 1'000'000 * system_.late_per_million;
            waiting_.event_wait_ran_out(fake_now_ns - set_for_ns);
        }
        latest_event_wait_end_ns = fake_now_ns;
        return take_events(wake, keys);
    }
    std::optional<WaitEnd> sleep_rest(int64_t /*until_ns*/, int64_t length_ns, WakeOnKey wake,
                                      KeySink& keys) override {
        ++rests;
        fake_now_ns += length_ns + kRestLateNs;
        return take_events(wake, keys);
    }
    WindowGamepads& gamepads() override { return pads_; }

    FakeSystem system_;
    NoGamepads pads_;
    size_t next_ = 0;
};

// Counts the key-downs a wait sends.
struct CountingSink final : KeySink {
    void send_key(const KeyInput& /*input*/) override { ++sent; }
    int queued_keys() const override { return 0; }
    int sent = 0;
};

// The SDL backend's rule: a millisecond and a thousandth of the length early, no event wait of
// less than a millisecond, which is the unit of SDL's timeout.
constexpr WakeMargin kSdlMargin{.base_ns = kMs, .per_thousand = 1};
// The Win32 backend's: 2 ms early until it has learned the lateness, then that and 0.2 ms.
constexpr WakeMargin kWin32Margin{.base_ns = 2 * kMs, .learns = true, .allowance_ns = 200 * kUs};

TEST(PreciseWait, EndsOnTimeThoughEventWaitsWakeLate) {
    const struct {
        const char* name;
        WakeMargin margin;
        int64_t shortest_event_wait_ns;
        FakeSystem system;
        int rests;  // in every wait; an event wait that ends on time itself needs none
    } systems[] = {
        // Late by up to 0.9 ms and 0.9 thousandths, in whole milliseconds: SDL's wait on Linux.
        {"SDL", kSdlMargin, kMs, {900 * kUs, 900, kMs}, 1},
        // Late by 1.5 ms, in nanoseconds: a timer of Windows that its margin learns.
        {"Win32", kWin32Margin, 0, {1500 * kUs, 0, 1}, 1},
        // Set to end at the deadline and late by the core's waking alone: the SDL window's poll
        // of its X connection beside a timer of the monotonic clock. One event wait.
        {"X11 poll and timer", WakeMargin{}, 0, {15 * kUs, 0, 1, true}, 0},
    };
    const int64_t lengths_ns[] = {200 * kUs, 1 * kMs,  1500 * kUs, 2500 * kUs,
                                  16 * kMs,  50 * kMs, 1 * kS,     2 * kS};
    for (const auto& s : systems) {
        FakeWindow window(s.margin, s.shortest_event_wait_ns, s.system);
        for (int round = 0; round < 3; ++round) {  // the Win32 margin learns in the first
            for (const int64_t length_ns : lengths_ns) {
                SCOPED_TRACE(std::string(s.name) + " wait of " + std::to_string(length_ns) +
                             " ns, round " + std::to_string(round));
                fake_now_ns = 10 * kS;
                window.event_waits = 0;
                window.rests = 0;
                window.latest_event_wait_end_ns = 0;
                const int64_t deadline_ns = fake_now_ns + length_ns;
                CountingSink keys;
                EXPECT_EQ(window.wait_until(deadline_ns, WakeOnKey::yes, keys), WaitEnd::deadline);
                EXPECT_GE(fake_now_ns, deadline_ns);
                EXPECT_LE(fake_now_ns - deadline_ns, kRestLateNs);
                EXPECT_EQ(window.rests, s.rests);
                if (s.rests > 0) {
                    // Every event wait woke before the deadline: the rest was slept precisely.
                    EXPECT_LT(window.latest_event_wait_end_ns, deadline_ns);
                    EXPECT_LE(window.event_waits + window.rests, 4);
                } else {
                    EXPECT_EQ(window.event_waits, 1);
                }
            }
        }
    }
}

// How events end the wait: those already there first, then those that come during it.
TEST(WindowPlatform, TheEventsThatEndAWait) {
    const struct {
        const char* name;
        std::vector<Coming> coming;  // from 0
        int64_t deadline_ns;
        WakeOnKey wake;
        WaitEnd end;
        int64_t end_ns;  // at most kRestLateNs later
        int keys_sent;
    } cases[] = {
        {"a key already there", {{0}}, 50 * kMs, WakeOnKey::yes, WaitEnd::key_down, 0, 1},
        {"a key already there, the deadline passed",
         {{0}},
         0,
         WakeOnKey::yes,
         WaitEnd::key_down,
         0,
         1},
        {"a key already there, the wait not ended by keys",
         {{0}},
         50 * kMs,
         WakeOnKey::no,
         WaitEnd::deadline,
         50 * kMs,
         1},
        {"a key during the wait",
         {{20 * kMs}},
         50 * kMs,
         WakeOnKey::yes,
         WaitEnd::key_down,
         20 * kMs,
         1},
        {"keys during a wait not ended by them",
         {{10 * kMs}, {30 * kMs}},
         50 * kMs,
         WakeOnKey::no,
         WaitEnd::deadline,
         50 * kMs,
         2},
        {"a key in the last stretch",
         {{49'500 * kUs}},
         50 * kMs,
         WakeOnKey::yes,
         WaitEnd::key_down,
         50 * kMs,
         1},
        {"the window closed",
         {{20 * kMs, true}},
         50 * kMs,
         WakeOnKey::no,
         WaitEnd::quit,
         20 * kMs,
         0},
        {"no deadline: only a key ends it",
         {{5 * kS}},
         kNoDeadline,
         WakeOnKey::yes,
         WaitEnd::key_down,
         5 * kS,
         1},
        {"a deadline passed already", {}, 0, WakeOnKey::yes, WaitEnd::deadline, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_now_ns = 0;
        FakeWindow window(kSdlMargin, kMs, {900 * kUs, 900, kMs});
        window.coming = c.coming;
        CountingSink keys;
        EXPECT_EQ(window.wait_until(c.deadline_ns, c.wake, keys), c.end);
        EXPECT_GE(fake_now_ns, c.end_ns);
        EXPECT_LE(fake_now_ns, c.end_ns + kRestLateNs);
        EXPECT_EQ(keys.sent, c.keys_sent);
    }
}

TEST(PreciseWait, HeldLooksForTheEventThatEndsTheHold) {
    const PreciseWait wait(kSdlMargin, kMs);
    const WaitStep held = wait.next(1 * kS, 3 * kS, true);
    EXPECT_EQ(held.kind, WaitStep::Kind::events);
    EXPECT_EQ(held.length_ns, kHeldLookNs);
    // A deadline passed before the hold began has come all the same.
    EXPECT_EQ(wait.next(3 * kS, 3 * kS, true).kind, WaitStep::Kind::done);
    const WaitStep untimed = wait.next(1 * kS, kNoDeadline, false);
    EXPECT_EQ(untimed.kind, WaitStep::Kind::events);
    EXPECT_EQ(untimed.length_ns, kNoDeadline);
    EXPECT_EQ(wait.next(1 * kS, kNoDeadline, true).length_ns, kHeldLookNs);
}

TEST(PreciseWait, TheStepsOfOneWait) {
    const PreciseWait wait(kSdlMargin, kMs);
    // 50 ms: wake 1.05 ms early; 1.5 ms left: too short for SDL's wait, slept.
    const WaitStep first = wait.next(0, 50 * kMs, false);
    EXPECT_EQ(first.kind, WaitStep::Kind::events);
    EXPECT_EQ(first.length_ns, 50 * kMs - kMs - 50 * kUs);
    const WaitStep last = wait.next(0, 1500 * kUs, false);
    EXPECT_EQ(last.kind, WaitStep::Kind::rest);
    EXPECT_EQ(last.length_ns, 1500 * kUs);
    EXPECT_EQ(wait.next(5, 5, false).kind, WaitStep::Kind::done);
}

TEST(PreciseWait, ALearnedMarginIsTheWorstRecentLatenessAndALittle) {
    PreciseWait wait(kWin32Margin, 0);
    for (int i = 0; i < 15; ++i) {
        wait.event_wait_ran_out(300 * kUs);
        EXPECT_EQ(wait.margin_ns(50 * kMs), 2 * kMs) << "after " << i + 1;
    }
    wait.event_wait_ran_out(-40 * kUs);  // woke early: no lateness at all
    EXPECT_EQ(wait.margin_ns(50 * kMs), 500 * kUs);
    wait.event_wait_ran_out(5 * kMs);  // never more than the margin it starts with
    EXPECT_EQ(wait.margin_ns(50 * kMs), 2 * kMs);
    for (int i = 0; i < 16; ++i)
        wait.event_wait_ran_out(100 * kUs);
    EXPECT_EQ(wait.margin_ns(50 * kMs), 300 * kUs);  // the late one is forgotten
}

TEST(PreciseWait, AFixedMarginGrowsWithTheLength) {
    PreciseWait wait(kSdlMargin, kMs);
    for (int i = 0; i < 20; ++i)
        wait.event_wait_ran_out(0);  // it does not learn
    EXPECT_EQ(wait.margin_ns(0), kMs);
    EXPECT_EQ(wait.margin_ns(2 * kS), 3 * kMs);
}

TEST(Lateness, KeepsTheLastSixteen) {
    Lateness lateness;
    EXPECT_EQ(lateness.worst_ns(), 0);
    for (int64_t i = 1; i <= 20; ++i)
        lateness.add(i * kUs);  // 5..20 kept
    EXPECT_EQ(lateness.count(), Lateness::kKept);
    EXPECT_EQ(lateness.worst_ns(), 20 * kUs);
    EXPECT_EQ(lateness.median_ns(), 13 * kUs);
}

// --- The trace --------------------------------------------------------------------------------

TEST(WindowTraceFile, WritesEveryRecordToANewFile) {
    const TempFolder folder;
    const std::filesystem::path path = folder.path / "trace.txt";
    WindowTrace trace;
    trace.start(path.string().c_str());
    ASSERT_TRUE(trace.on());
    trace.note(WindowTrace::Kind::path, 0);
    trace.note(WindowTrace::Kind::present, 1, 2, 3, 4, 5);
    trace.note(WindowTrace::Kind::key_seen, 6);
    trace.note(WindowTrace::Kind::key_queued, 7, 1);
    trace.note(WindowTrace::Kind::wait, 8, 9, -1, 0, 1);
    trace.write();
    EXPECT_FALSE(trace.on());
    std::string text = read_all(path);
    std::erase(text, '\r');  // Windows' text mode
    EXPECT_EQ(text, "path 0\npresent 1 2 3 4 5\nkey_seen 6\nkey_queued 7 1\nwait 8 9 -1 0 1\n");
}

TEST(WindowTraceFile, LeavesAFileThatIsThereAlone) {
    const TempFolder folder;
    const std::filesystem::path path = folder.path / "notes.txt";
    write_all(path, "a user's notes\n");
    testing::internal::CaptureStderr();
    WindowTrace trace;
    trace.start(path.string().c_str());
    EXPECT_FALSE(trace.on());
    trace.note(WindowTrace::Kind::key_seen, 1);
    trace.write();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("plummet: PLUMMET_TRACE: cannot make "), std::string::npos) << said;
    EXPECT_EQ(read_all(path), "a user's notes\n");
}

#ifndef _WIN32
TEST(WindowTraceFile, FollowsNoLink) {
    const TempFolder folder;
    const std::filesystem::path target = folder.path / "target.txt";
    const std::filesystem::path link = folder.path / "trace.txt";
    write_all(target, "kept\n");
    std::filesystem::create_symlink(target, link);
    testing::internal::CaptureStderr();
    WindowTrace trace;
    trace.start(link.string().c_str());
    EXPECT_FALSE(trace.on());
    trace.write();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_all(target), "kept\n");
    // A link to nowhere is not followed to make its target either.
    std::filesystem::remove(target);
    WindowTrace dangling;
    testing::internal::CaptureStderr();
    dangling.start(link.string().c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dangling.on());
    EXPECT_FALSE(std::filesystem::exists(target));
}
#endif

// --- A key's effect in the trace ---------------------------------------------------------------

// Where the trace says a key-down took effect: the game reads its key queue only between waits,
// so the entries gone from one wait's end to the next wait's begin are the oldest, read in that
// frame, and the present between those waits is the first to show what the game did with them.
struct KeyEffect {
    int64_t queued_ns = 0;
    int present = 0;  // which present, from 0
    int64_t present_begin_ns = 0;
    int64_t present_end_ns = 0;
};

std::vector<KeyEffect> key_effects(const std::string& trace) {
    std::vector<KeyEffect> effects;
    std::vector<int64_t> unread;      // the keys in the queue, oldest first
    std::vector<int64_t> in_wait;     // key_queued: time, entries after it, until its wait's line
    int64_t entries_at_last_end = 0;  // the key queue's entries as the last wait ended
    int presents = 0;
    std::optional<KeyEffect> between;  // the present since the last wait
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
        fields >> kind >> a >> b >> c >> d >> e;
        if (kind == "present") {
            between = KeyEffect{0, presents++, a, b};
        } else if (kind == "key_queued") {
            in_wait.insert(in_wait.end(), {a, b});
        } else if (kind == "wait") {
            // Read since the last wait: the oldest entries, shown by the present between.
            EXPECT_LE(d, entries_at_last_end) << "entries that came in no wait: " << line;
            for (int64_t read = entries_at_last_end - d; read > 0 && !unread.empty(); --read) {
                EXPECT_TRUE(between.has_value()) << "keys read with no present after: " << line;
                if (!between) break;
                effects.push_back(*between);
                effects.back().queued_ns = unread.front();
                unread.erase(unread.begin());
            }
            // Queued in this wait: those that made an entry.
            int64_t entries = d;
            for (size_t i = 0; i < in_wait.size(); i += 2) {
                if (in_wait[i + 1] > entries) unread.push_back(in_wait[i]);
                entries = in_wait[i + 1];
            }
            EXPECT_EQ(entries, e) << "a wait's end with entries no key brought: " << line;
            entries_at_last_end = e;
            in_wait.clear();
            between.reset();
        }
    }
    return effects;
}

// The real game in the fake window, traced, with a clock that reads the same time of day in
// every run (the time of day seeds the obstacles).
class SameDayWindow final : public Platform {
  public:
    explicit SameDayWindow(FakeWindow& window) : window_(window) {}
    bool open_display() override { return window_.open_display(); }
    void close_display() override { window_.close_display(); }
    void present(const Frame& frame) override { window_.present(frame); }
    int64_t now_ns() override { return window_.now_ns(); }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override {
        return window_.wait_until(deadline_ns, wake, keys);
    }
    TimeOfDay time_of_day() override { return {12, 0, 0, 0}; }

  private:
    FakeWindow& window_;
};

struct TracedRun {
    std::vector<uint64_t> shown;
    std::string trace;
};

TracedRun traced_run(const std::vector<Coming>& keys) {
    const TempFolder folder;
    fake_now_ns = 10 * kS;
    FakeWindow window(kSdlMargin, kMs, {900 * kUs, 900, kMs});
    window.coming = keys;
    window.start_trace(folder.path / "trace.txt");
    SameDayWindow platform(window);
    run_program(platform, [] { play_plummet(nullptr); });
    window.write_trace();
    return {window.shown, read_all(folder.path / "trace.txt")};
}

// The first present at which two runs' frames differ; -1 when none does.
int first_difference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (in_a == a.end() && in_b == b.end()) return -1;
    return static_cast<int>(in_a - a.begin());
}

// The steering keys during the descent, at moments of one frame's pause: the present the trace
// names for each key is the first whose frame the key changed, against the same run without it.
TEST(WindowTraceKeys, TheTraceNamesThePresentThatFirstShowsAKeysEffect) {
    const KeyInput right = key_input(ScanCode::right);
    const KeyInput left = key_input(ScanCode::left);
    const TracedRun still = traced_run({});
    // The descent's pauses without keys: each one's begin on the fake clock, and the present
    // of its frame, made just before it.
    std::vector<int64_t> pauses_ns;
    std::vector<int> pause_presents;
    {
        std::istringstream lines(still.trace);
        std::string kind;
        std::string rest;
        int presents = 0;
        while (lines >> kind) {
            int64_t begin = 0, end = 0, deadline = 0;
            if (kind == "present") ++presents;
            if (kind == "wait") {
                lines >> begin >> end >> deadline;
                if (deadline - begin == 50 * kMs) {
                    pauses_ns.push_back(begin);
                    pause_presents.push_back(presents - 1);
                }
            }
            std::getline(lines, rest);
        }
    }
    // Well after the title act, and well before the run's end.
    ASSERT_GT(pauses_ns.size(), 120u);
    const int64_t pause_ns = pauses_ns[100];
    const struct {
        const char* name;
        std::vector<Coming> keys;
        std::vector<int> presents_after_first;  // each key's effect, counted from the first's
    } cases[] = {
        {"a key as the pause begins", {{pause_ns + 1 * kUs, false, right}}, {0}},
        {"a key in the middle of the pause", {{pause_ns + 25 * kMs, false, left}}, {0}},
        {"a key in the pause's last stretch", {{pause_ns + 49'990 * kUs, false, right}}, {0}},
        {"two keys in one pause: the second is read a frame later",
         {{pause_ns + 10 * kMs, false, right}, {pause_ns + 20 * kMs, false, left}},
         {0, 1}},
        {"keys in successive pauses",
         {{pause_ns + 10 * kMs, false, right}, {pause_ns + 60 * kMs, false, right}},
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TracedRun run = traced_run(c.keys);
        const std::vector<KeyEffect> effects = key_effects(run.trace);
        ASSERT_EQ(effects.size(), c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i) {
            SCOPED_TRACE("key " + std::to_string(i + 1));
            // The same run with the keys before this one only.
            const std::vector<Coming> earlier(c.keys.begin(),
                                              c.keys.begin() + static_cast<std::ptrdiff_t>(i));
            const TracedRun without = earlier.empty() ? still : traced_run(earlier);
            EXPECT_EQ(effects[i].present, first_difference(run.shown, without.shown));
            EXPECT_EQ(effects[i].present - effects[0].present, c.presents_after_first[i]);
            EXPECT_GE(effects[i].queued_ns, c.keys[i].at_ns);  // taken when the wait looks
            EXPECT_LE(effects[i].queued_ns, effects[i].present_begin_ns);
            EXPECT_LE(effects[i].present_begin_ns, effects[i].present_end_ns);
        }
        // The first key's effect is in the frame after its pause's, shown as the next pause
        // begins.
        EXPECT_EQ(effects[0].present, pause_presents[101]);
    }
}

TEST(WindowTraceFile, NoPathNoTrace) {
    const TempFolder folder;
    WindowTrace trace;
    trace.start(nullptr);
    EXPECT_FALSE(trace.on());
    trace.start("");
    EXPECT_FALSE(trace.on());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

}  // namespace
