// Several observers of one run as one: the run and the game take a single observer each.
#pragma once

#include <vector>

#include "game/descent.h"
#include "runtime/run_observer.h"

// Passes each event on to the observers added for its kind, in the order they were added. Run
// events and play events go to separate lists, so an observer hears only the kind it was added
// for.
class Observers final : public RunObserver, public PlayObserver {
  public:
    // An object that is both kinds, such as OutcomeWatch, converts equally well to either pointer:
    // it must be added once as each, with the type spelled out.
    void add(RunObserver* observer) { run_.push_back(observer); }
    void add(PlayObserver* observer) { play_.push_back(observer); }

    void run_started(const TimeOfDay& start_time) override {
        for (RunObserver* o : run_)
            o->run_started(start_time);
    }
    void wait_started(const WaitStart& wait) override {
        for (RunObserver* o : run_)
            o->wait_started(wait);
    }
    void key_taken(const TakenKey& key) override {
        for (RunObserver* o : run_)
            o->key_taken(key);
    }
    void run_ended(RunEnd end) override {
        for (RunObserver* o : run_)
            o->run_ended(end);
    }
    void hold_changed(Hold hold) override {
        for (RunObserver* o : run_)
            o->hold_changed(hold);
    }
    void act_started(Act act) override {
        for (PlayObserver* o : play_)
            o->act_started(act);
    }
    void descent_frame_starting(const DescentState& state) override {
        for (PlayObserver* o : play_)
            o->descent_frame_starting(state);
    }

  private:
    // Not owned: the observers must outlive the events passed on.
    std::vector<RunObserver*> run_;
    std::vector<PlayObserver*> play_;
};
