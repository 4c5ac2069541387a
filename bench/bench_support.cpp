// The headless program around a benchmark loop, and the recorded descent frames.
#include "bench/bench_support.h"

#include <algorithm>

#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"
#include "runtime/screen.h"

void run_in_program(benchmark::State& state, const std::function<void(benchmark::State&)>& body) {
    HeadlessPlatform platform;
    run_program(platform, [&] {
        set_screen_mode();
        body(state);
    });
}

namespace {
// Keeps the frames presented during the descent act.
class DescentFrames final : public PlayObserver {
  public:
    // The callback holds this object's address, so the observer must stay where it is and live for
    // as long as the platform presents frames.
    explicit DescentFrames(HeadlessPlatform& platform) {
        platform.on_present = [this](const Frame& frame) {
            if (act_ != Act::descent) return;
            // The frame only points at its pixels and row tables, so they are copied here: one
            // index a pixel, 640 x 350 = 224,000 for each frame kept.
            KeptFrame kept{std::vector<ColorIndex>(frame.pixels,
                                                   frame.pixels + kScreenWidthPx * kScreenHeightPx),
                           frame.rgb, frame.change};
            std::copy(frame.row_changes, frame.row_changes + kScreenHeightPx,
                      kept.row_changes.begin());
            std::copy(frame.row_columns, frame.row_columns + kScreenHeightPx,
                      kept.row_columns.begin());
            kept_.push_back(std::move(kept));
        };
    }
    void act_started(Act act) override { act_ = act; }
    // Moves the frames out instead of copying them, so call it once, after the run has ended.
    std::vector<KeptFrame> take() { return std::move(kept_); }

  private:
    Act act_ = Act::title;
    std::vector<KeptFrame> kept_;
};
}  // namespace

const std::vector<KeptFrame>& descent_frames() {
    // The run happens once, on the first call; later calls return the same frames. Callers fetch
    // them before their timed loop to keep the run out of the measurement.
    static const std::vector<KeptFrame> frames = [] {
        HeadlessPlatform platform;
        DescentFrames observer(platform);
        run_program(platform, [&observer] { play_plummet(&observer); });
        return observer.take();
    }();
    return frames;
}
