// The clock that a window backend's waits follow: the system's monotonic clock, standing still
// while the window is held from view (minimised or hidden), so that no wait runs out unseen and
// the game goes on where it was when the window comes back.
#pragma once

#include <cstdint>

class HeldClock {
  public:
    // The clock at the system's monotonic time raw_ns: raw time less every stretch held so far;
    // while held, the time the hold began.
    int64_t now_ns(int64_t raw_ns) const;

    // The window was minimised or restored, hidden or shown, at the system's time raw_ns. It is
    // held while either holds.
    void set_minimised(bool minimised, int64_t raw_ns);
    void set_hidden(bool hidden, int64_t raw_ns);

    bool held() const { return minimised_ || hidden_; }

  private:
    void change(bool minimised, bool hidden, int64_t raw_ns);

    bool minimised_ = false;
    bool hidden_ = false;
    int64_t held_since_ns_ = 0;  // raw time the hold in progress began
    int64_t held_total_ns_ = 0;  // raw time of the holds that ended
};
