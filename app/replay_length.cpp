#include "app/replay_length.h"

#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"

int64_t replay_length_ns(const RunScript& script) {
    // The end of the run: the time of the last wait, the program's end.
    class EndTime final : public RunObserver {
      public:
        void wait_started(const WaitStart& wait) override { time_ns = wait.time_ns; }
        int64_t time_ns = 0;
    } end_time;
    HeadlessPlatform platform;
    RunSetup setup{&end_time, &script};
    setup.drawing = Drawing::when_read;  // nobody looks at its frames
    run_program(
        platform, [] { play_plummet(); }, setup);
    return end_time.time_ns;
}
