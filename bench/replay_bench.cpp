// Benchmarks of moving a replay: the time from the player's key to the frame of the moment
// asked for, which plays the run again from its start with drawing held back until there. The
// display is the headless one, so only the program's own work is timed.
#include <benchmark/benchmark.h>

#include "app/replay_control.h"
#include "bench/bench_support.h"
#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"
#include "script/recording_check.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

// The README's landing (27.9 s): the canopy opened late.
RunScript landing_script() {
    return RunScript{{9, 10, 0, 0}, {{16'000 * kNsPerMs, KeyInput{ScanCode::space, 0, ' '}}}};
}

// The same jump under the most keys a script may hold: a million key-downs of Shift, which
// queues nothing, 0.02 ms apart through the descent.
RunScript crowded_script() {
    RunScript script = landing_script();
    const KeyInput idle{ScanCode::left_shift, 0, 0};
    for (int64_t i = 1; i < 1'000'000; ++i)
        script.keys.push_back({5'000 * kNsPerMs + i * 20'000, idle});
    return script;
}

// The display of a replay paused at a moment, on which the player moves it back a
// millisecond (the run is played again from its start to there, the costly way) and forward
// again (a millisecond more of the run), once an iteration.
class SeekingDisplay final : public Platform {
  public:
    SeekingDisplay(benchmark::State& state, int64_t goal_ns) : state_(state), goal_ns_(goal_ns) {}

    bool open_display() override { return true; }
    void close_display() override {}
    void present(const Frame& frame) override { benchmark::DoNotOptimize(frame.pixels[0]); }
    int64_t now_ns() override { return headless_.now_ns(); }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override {
        if (deadline_ns != kNoDeadline) return headless_.wait_until(deadline_ns, wake, keys);
        // Paused at the moment reached: the next move.
        if (back_ && !state_.KeepRunning()) return WaitEnd::quit;
        replay->seek_to(back_ ? goal_ns_ - kNsPerMs : goal_ns_);
        back_ = !back_;
        return WaitEnd::key_down;
    }
    TimeOfDay time_of_day() override { return headless_.time_of_day(); }

    ReplayPlatform* replay = nullptr;

  private:
    benchmark::State& state_;
    int64_t goal_ns_ = 0;
    bool back_ = false;
    HeadlessPlatform headless_;
};

void seek(benchmark::State& state, const RunScript& script) {
    const int64_t length_ns = replay_length_ns(script);
    SeekingDisplay display(state, state.range(0) * kNsPerMs);
    RunSetup setup;
    setup.display_at_end = DisplayAtEnd::keep;
    play_replay(
        display, script, length_ns, [] { play_plummet(); }, setup, {},
        [&display](ReplayPlatform& replay) {
            display.replay = &replay;
            replay.command(ReplayCommand::play_or_pause);  // paused, wherever it stands
        });
}

void BM_ReplaySeek(benchmark::State& state) {
    seek(state, landing_script());
}
// Into the title, the descent, the landing, and the last frame.
BENCHMARK(BM_ReplaySeek)
    ->Arg(500)
    ->Arg(12'400)
    ->Arg(25'000)
    ->Arg(27'918)
    ->Unit(benchmark::kMillisecond);

void BM_ReplaySeekMillionKeys(benchmark::State& state) {
    static const RunScript script = crowded_script();
    seek(state, script);
}
BENCHMARK(BM_ReplaySeekMillionKeys)->Arg(12'400)->Arg(27'918)->Unit(benchmark::kMillisecond);

// What a recording adds to every frame a run shows: the frame's digest, over its 224,000
// pixels and its palette.
void BM_FrameDigest(benchmark::State& state) {
    const std::vector<KeptFrame>& frames = descent_frames();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame_digest(frames[i].frame()));
        i = (i + 1) % frames.size();
    }
}
BENCHMARK(BM_FrameDigest)->Unit(benchmark::kMicrosecond);

}  // namespace
