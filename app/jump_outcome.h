// How a jump came out, in one vocabulary for every front end: the end screen's title, the
// tally, the name of a kept recording and --replays' list all say it with these words. RunEnd
// (runtime/) is how the run itself ended; the outcome adds the act it ended in.
#pragma once

#include <cstdint>

#include "game/descent.h"
#include "runtime/run_observer.h"

enum class JumpOutcome : uint8_t { unfinished, landed, crashed, quit, error };

// The outcome's word, as a kept recording's name ends in it: "unfinished", "landed", ...
const char* outcome_word(JumpOutcome outcome);

// The outcome of a run that ended so in that act: landed or crashed at a normal end, quit
// (also for a replay stopped or a jump left for another) or error.
JumpOutcome outcome_of(RunEnd end, Act last_act);

// Whether the jump ended on the ground, landed or crashed: the jumps the tally counts.
constexpr bool reached_the_ground(JumpOutcome outcome) {
    return outcome == JumpOutcome::landed || outcome == JumpOutcome::crashed;
}

// Follows a run: its last act and how it ended.
class OutcomeWatch final : public RunObserver, public PlayObserver {
  public:
    void act_started(Act act) override { act_ = act; }
    void run_ended(RunEnd end) override { end_ = end; }

    RunEnd end() const { return end_; }
    JumpOutcome outcome() const { return outcome_of(end_, act_); }

  private:
    Act act_ = Act::title;
    RunEnd end_ = RunEnd::normal;
};
