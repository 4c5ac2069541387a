// A replay under the player's hand: a recorded run played at a chosen pace, paused, stepped a
// frame at a time and moved to any moment, in the window and in the page. The run is the real
// one, driven by its script; the player moves only its clock, so every frame shown is the frame
// the run itself shows at the moment the replay has reached. Moving back plays the run again
// from its start with drawing held back until the moment is reached.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/keyboard.h"
#include "runtime/platform.h"
#include "runtime/program.h"

enum class ReplayCommand : uint8_t {
    none,
    play_or_pause,  // Space
    frame_forward,  // .
    frame_back,     // ,
    seek_forward,   // right arrow: kSeekStepNs later
    seek_back,      // left arrow: kSeekStepNs earlier
    faster,         // ]
    slower,         // [
    first_frame,    // Home: the first frame, paused
    last_frame,     // End: the end of the jump
};

// The command a key gives during a replay; none for the keys that keep their meaning (Esc
// stops, Pause holds) and for every other key.
ReplayCommand replay_command(const KeyInput& key);

inline constexpr int64_t kSeekStepNs = 5'000'000'000;
// The paces, as powers of two of the run's own: 1/4, 1/2, 1, 2, 4, 8.
inline constexpr int kSlowestSpeedLog2 = -2;
inline constexpr int kFastestSpeedLog2 = 3;

// Where a replay stands, for its title and the page's controls.
struct ReplayPosition {
    int64_t at_ns = 0;      // virtual time reached
    int64_t length_ns = 0;  // of the whole run
    int frame = 0;          // the frame shown, numbered from 1 as a capture numbers them
    int speed_log2 = 0;
    bool paused = false;
};

// The pace as the title and the page say it: "×¼", "×½", "×1", "×2", "×4", "×8".
std::string speed_text(int speed_log2);
// A time of a replay as its position shows it: seconds with one decimal, "12.4 s".
std::string replay_seconds_text(int64_t time_ns);

// The display's platform as a replay's run sees it: the run's clock is the replay's position,
// which moves at the chosen pace while the replay plays, stands still while it is paused and
// jumps when the player moves it. Frames are shown only once the position is reached.
class ReplayPlatform final : public Platform {
  public:
    ReplayPlatform(Platform& display, int64_t length_ns,
                   std::function<void(const ReplayPosition&)> on_position);

    bool open_display() override { return display_.open_display(); }
    void close_display() override { display_.close_display(); }
    void present(const Frame& frame) override;
    int64_t now_ns() override { return clock_ns_; }
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override;
    TimeOfDay time_of_day() override { return display_.time_of_day(); }
    void set_title(const std::string& title) override { display_.set_title(title); }
    std::string take_dropped_file() override { return display_.take_dropped_file(); }

    // The whole run's length, when it is learnt after the replay has started.
    void set_length_ns(int64_t length_ns);

    // Before each run of the replay: whether it begins by moving to a later moment (its drawing
    // then held back until there).
    bool begin_run();
    // After a run: whether it ended only to be played again from the start to reach a moment
    // before the one it stood at.
    bool take_restart();
    // After a run: whether the display was closed (or the process told to stop) while the run
    // went on to its end, held at its last frame.
    bool quit_pending() const { return pending_end_ == WaitEnd::quit; }
    // After a run that ended while moving forward (to its end): draws what was held back and
    // shows the last frame.
    void show_reached_end();
    // Takes a command as if its key had come (the page's buttons and slider; tests).
    void command(ReplayCommand command);
    // Moves to the moment, as the page's slider does.
    void seek_to(int64_t time_ns);

    ReplayPosition position() const;

  private:
    enum class Goal : uint8_t { none, frame, time };
    // A key-down the display took: Esc stops, the Pause key holds, the rest are commands.
    void take_key(const KeyInput& key);
    void set_goal_frame(int frame, bool restart);
    void set_goal_time(int64_t time_ns);
    void reach_goal();
    void show(const Frame& frame);
    void tell_position();
    // The clock now: while the display's wait runs, the replay's share of the real time gone.
    int64_t clock_now_ns() const;
    // Waits for the player while paused at a frame no wait follows yet (inside present).
    void hold_at_frame();

    class Keys final : public KeySink {
      public:
        explicit Keys(ReplayPlatform& owner) : owner_(owner) {}
        void send_key(const KeyInput& input) override { owner_.take_key(input); }
        int queued_keys() const override { return 0; }

      private:
        ReplayPlatform& owner_;
    };

    Platform& display_;
    int64_t length_ns_ = 0;
    std::function<void(const ReplayPosition&)> on_position_;
    Keys keys_{*this};
    int64_t clock_ns_ = 0;
    // While a wait of the display's plays: its real start and the clock's limit.
    bool playing_wait_ = false;
    int64_t wait_real_start_ns_ = 0;
    int64_t wait_deadline_ns_ = 0;
    int speed_log2_ = 0;
    bool paused_ = false;
    // The frame the run stands at: its number, its virtual time and the clock at its start.
    int frame_ = 0;
    int64_t frame_virtual_ns_ = 0;
    int64_t frame_clock_ns_ = 0;
    Frame last_frame_;
    Goal goal_ = Goal::none;
    int goal_frame_ = 0;
    int64_t goal_time_ns_ = 0;
    bool restart_ = false;                     // the run is to be left and played again
    bool stop_ = false;                        // Esc: the replay ends
    bool forward_pause_ = false;               // the Pause key, for the run's own hold
    WaitEnd pending_end_ = WaitEnd::deadline;  // quit or a drop that came while held at a frame
};

// How long a script's replay lasts: the virtual time at its program's end, run headless with
// only the drawing that the run itself reads.
int64_t replay_length_ns(const RunScript& script);

// How a replay ended: the last run's exit status, and whether the player quit at its end.
struct ReplayEnd {
    int status = 0;
    bool quit = false;
};

// Plays the script's run under the replay keys in the display until it ends or is stopped; the
// setup's observer hears each run of it (a move back plays the run again from its start).
// on_position hears where the replay stands whenever that changes, on_start is handed the
// replay's platform before the first run (the page's controls reach it so).
ReplayEnd play_replay(Platform& display, const RunScript& script, int64_t length_ns,
                      const std::function<void()>& game_main, RunSetup setup,
                      const std::function<void(const ReplayPosition&)>& on_position,
                      const std::function<void(ReplayPlatform&)>& on_start = {});
