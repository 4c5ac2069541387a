// A machine with a real clock and a keyboard, under a test's control: the live platform of the
// timeline's, the window session's and the run rules' tests (every front end's runs).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/keyboard.h"
#include "runtime/platform.h"

// A machine with a real clock and a keyboard, under the test's control: key-downs arrive at
// chosen real times; a wait ends late by a chosen stall and presenting takes a chosen time, as
// on a loaded machine. Key-downs of the same moment are read together, as one read of events.
class LivePlatform final : public Platform {
  public:
    struct Arrival {
        int64_t real_ns = 0;
        KeyInput input;
    };

    explicit LivePlatform(std::vector<Arrival> arrivals, TimeOfDay wall_clock = {12, 0, 0, 0})
        : arrivals_(std::move(arrivals)), wall_clock_(wall_clock) {
        std::stable_sort(arrivals_.begin(), arrivals_.end(),
                         [](const Arrival& a, const Arrival& b) { return a.real_ns < b.real_ns; });
    }

    // How late a wait wakes up after its deadline, and whether it then reads the key-downs
    // that came meanwhile (else the next wait reads them as it begins).
    std::function<int64_t()> stall_ns = [] { return int64_t{0}; };
    std::function<bool()> reads_when_late = [] { return true; };
    std::function<int64_t()> present_ns = [] { return int64_t{0}; };
    int waits = 0;
    int time_of_day_reads = 0;

    // Whether there is a display to open; what is done with it.
    bool has_display = true;
    int presents = 0;
    int display_closes = 0;
    std::function<void(const Frame&)> on_present = [](const Frame&) {};
    // The titles set, each with the clock's time when it was.
    struct Title {
        int64_t at_ns = 0;
        std::string text;
    };
    std::vector<Title> titles;

    bool open_display() override { return has_display; }
    void close_display() override { ++display_closes; }
    void present(const Frame& frame) override {
        ++presents;
        on_present(frame);
        now_ns_ += present_ns();
    }
    int64_t now_ns() override { return now_ns_; }
    void set_title(const std::string& title) override { titles.push_back({now_ns_, title}); }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override {
        ++waits;
        if (send_due(keys) && wake == WakeOnKey::yes) return WaitEnd::key_down;
        for (;;) {
            if (next_ < arrivals_.size() && arrivals_[next_].real_ns <= deadline_ns) {
                now_ns_ = std::max(now_ns_, arrivals_[next_].real_ns);
                send_due(keys);
                if (wake == WakeOnKey::yes) return WaitEnd::key_down;
                continue;
            }
            if (deadline_ns == kNoDeadline) return WaitEnd::quit;  // the keyboard has no more
            now_ns_ = std::max(now_ns_, deadline_ns) + stall_ns();
            if (reads_when_late()) send_due(keys);
            return WaitEnd::deadline;
        }
    }
    TimeOfDay time_of_day() override {
        ++time_of_day_reads;
        return time_of_day_at(hundredths_of_day(wall_clock_) + now_ns_ / 10'000'000);
    }

  private:
    bool send_due(KeySink& keys) {
        bool any = false;
        while (next_ < arrivals_.size() && arrivals_[next_].real_ns <= now_ns_) {
            keys.send_key(arrivals_[next_++].input);
            any = true;
        }
        return any;
    }

    std::vector<Arrival> arrivals_;
    size_t next_ = 0;
    int64_t now_ns_ = 0;
    TimeOfDay wall_clock_;
};
