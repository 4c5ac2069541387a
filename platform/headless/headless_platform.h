// The headless backend: no window and a clock that moves only when the program waits, jumping
// to each wait's deadline, so that real time is virtual time. It has no keyboard: a headless
// run takes its key-downs and time of day from a script (runtime/timeline.h). Tests and
// scripted runs use it; a whole run takes milliseconds.
#pragma once

#include <functional>

#include "runtime/platform.h"

enum class DisplayAvailable : uint8_t { no, yes };

class HeadlessPlatform final : public Platform {
  public:
    explicit HeadlessPlatform(DisplayAvailable display = DisplayAvailable::yes)
        : display_(display) {}

    bool open_display() override;
    void close_display() override;
    void present(const Frame& frame) override;
    int64_t now_ns() override { return now_ns_; }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override;
    // Noon at clock 0, for runs without a script.
    TimeOfDay time_of_day() override;

    // Called with every presented frame.
    std::function<void(const Frame&)> on_present;
    bool display_open() const { return display_open_; }

  private:
    DisplayAvailable display_ = DisplayAvailable::yes;
    int64_t now_ns_ = 0;
    bool display_open_ = false;
};
