// The headless backend: no window, a virtual clock that moves only when the program waits,
// key-downs scripted at virtual times and a chosen time of day. Tests and scripted runs use it;
// a whole run takes milliseconds.
#pragma once

#include <functional>
#include <vector>

#include "runtime/keyboard.h"
#include "runtime/platform.h"

// One scripted key-down at a virtual time.
struct ScriptedKey {
    int64_t time_ns = 0;
    KeyInput input;
};

enum class DisplayAvailable : uint8_t { no, yes };

struct HeadlessSetup {
    TimeOfDay start_time{12, 0, 0, 0};  // the time of day at virtual time 0
    std::vector<ScriptedKey> keys;      // in any order; equal times keep their order
    DisplayAvailable display = DisplayAvailable::yes;
};

class HeadlessPlatform final : public Platform {
  public:
    explicit HeadlessPlatform(HeadlessSetup setup);

    bool open_display() override;
    void close_display() override;
    void present(const Frame& frame) override;
    int64_t now_ns() override { return now_ns_; }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake) override;
    TimeOfDay time_of_day() override;

    // Called with every presented frame.
    std::function<void(const Frame&)> on_present;
    int present_count() const { return present_count_; }
    bool display_open() const { return display_open_; }

  private:
    void deliver_due_keys();

    HeadlessSetup setup_;
    size_t next_key_ = 0;
    int64_t now_ns_ = 0;
    int present_count_ = 0;
    bool display_open_ = false;
};
