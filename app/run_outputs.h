// One run with what it writes, the same in the window, the headless command and the page: the
// --record file, the capture, the GIF (file_outputs.h) and the jump kept in the replays folder,
// opened only after the checks before a run (output_checks.h) have passed; they hear the run as
// its observers, and at its end the first failure and the exit status are given. docs/HACKING.md
// has the table of these rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jump_outcome.h"
#include "app/observers.h"
#include "app/recording.h"
#include "runtime/program.h"

class Platform;

// A file that a run writes as it plays (the recording's, the capture's frames, the GIF).
class RunOutput {
  public:
    virtual ~RunOutput() = default;
    // Its observers of the run.
    virtual void attach(Observers& observers) = 0;
    // What must be there before the run (the GIF's file): "" or the message.
    virtual std::string open() { return {}; }
    // After the run: put in place, or removed when discard is set (the run ended before it
    // began, or failed, or another output did) or when it failed. "" or the message.
    virtual std::string finish(bool discard) = 0;
    // Whether a write of it has failed already, during the run.
    virtual bool failed() const { return false; }
    // Whether it ended the run itself (a --record file that cannot take its first line).
    virtual bool ended_run() const { return false; }
    // Whether it writes the run's recording (RunOutputs::recording()).
    virtual bool writes_recording() const { return false; }
};

// Where the player's jumps are kept (the replays folder, app/replays.h).
class JumpKeeper : public RunObserver {
  public:
    virtual void end_run(JumpOutcome outcome) = 0;
    // What went wrong in keeping the jumps, once; "" when nothing did.
    virtual std::string take_warning() = 0;
};

// Whose run it is: the player's own jump, which the keeper keeps, or a script's (a replay
// watched, a headless run).
enum class RunKind : uint8_t { jump, scripted };

// Whether the run is recorded in memory for the front end (to watch it again, to share it), or
// only for an output that writes the recording.
enum class InMemory : uint8_t { recorded, for_outputs };

// What a run came to, once its outputs are finished.
struct RunReport {
    std::string error;    // the first output that failed, "" when none: the status is then 2
    std::string warning;  // what went wrong with the program's own keeping: it fails nothing
    int status = kExitNormal;
    bool ended_by_output = false;  // --record could not take its first line: the run ended there
};

class RunOutputs {
  public:
    explicit RunOutputs(RunKind kind, JumpKeeper* keeper = nullptr,
                        InMemory in_memory = InMemory::recorded)
        : kind_(kind), keeper_(keeper), in_memory_(in_memory) {}
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // The run's files, in the order they hear it: the first can end the run before the others
    // see its first frame.
    void add_output(std::unique_ptr<RunOutput> output) { outputs_.push_back(std::move(output)); }
    // The front end's own observers (the window's title), after the outputs'.
    void add_observer(RunObserver* observer) { extra_.push_back(observer); }

    // Makes what must be there before the run: "" or the first message; a run whose outputs
    // cannot open is not to be played.
    std::string open();
    // What plays the run instead of run_program (a replay under the player's keys, which may
    // play it more than once): the exit status.
    using Runner = std::function<int(const std::function<void()>& game_main, const RunSetup&)>;

    // Plays the game on the platform with every output following it, then finishes them all.
    RunReport play(Platform& platform, const RunScript* script, DisplayAtEnd display_at_end,
                   EscapeInReplay escape, const Runner& runner = {});

    // How the run came out, and the run as recorded (to watch it again, to share it).
    JumpOutcome outcome() const { return outcome_.outcome(); }
    RunEnd end() const { return outcome_.end(); }
    Recording& recording() { return recording_; }
    const Recording& recording() const { return recording_; }

  private:
    RunReport finish(int run_status);

    RunKind kind_;
    JumpKeeper* keeper_;
    InMemory in_memory_;
    std::vector<std::unique_ptr<RunOutput>> outputs_;
    std::vector<RunObserver*> extra_;
    OutcomeWatch outcome_;
    Recording recording_;
};

// Writes what the run came to: its error, then its warning.
void report_run(const RunReport& report);
