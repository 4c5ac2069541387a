#include "app/run_outputs.h"

#include <algorithm>
#include <new>

#include "app/command_line.h"
#include "game/descent.h"
#include "message/report.h"

std::string RunOutputs::open() {
    for (const std::unique_ptr<RunOutput>& output : outputs_)
        if (std::string error = output->open(); !error.empty()) return error;
    return {};
}

RunReport RunOutputs::play(Platform& platform, const RunScript* script, DisplayAtEnd display_at_end,
                           EscapeInReplay escape, const Runner& runner) {
    Observers observers;
    bool recorded = in_memory_ == InMemory::recorded;
    for (const std::unique_ptr<RunOutput>& output : outputs_) {
        output->attach(observers);
        recorded = recorded || output->writes_recording();
    }
    observers.add(static_cast<RunObserver*>(&outcome_));
    observers.add(static_cast<PlayObserver*>(&outcome_));
    if (kind_ == RunKind::jump && keeper_ != nullptr) observers.add(keeper_);
    if (recorded) observers.add(&recording_);
    for (RunObserver* observer : extra_)
        observers.add(observer);
    RunSetup setup{&observers, script, display_at_end};
    setup.escape = escape;
    const auto game = [&observers] { play_plummet(&observers); };
    const int status = runner ? runner(game, setup) : run_program(platform, game, setup);
    return finish(status);
}

RunReport RunOutputs::finish(int run_status) {
    RunReport report;
    const bool run_failed = run_status == kExitAfterError;
    // The last line says how the run ended and what it showed (a run never recorded has none).
    // A failed run's recording is removed: it needs none, nor the memory it may not have.
    bool out_of_memory = false;
    if (!run_failed) {
        try {
            recording_.end(outcome_word(outcome()));
        } catch (const std::bad_alloc&) {
            out_of_memory = true;  // told once, as memory run out anywhere else is
        }
    }
    recording_.finish();
    for (const std::unique_ptr<RunOutput>& output : outputs_)
        report.ended_by_output = report.ended_by_output || output->ended_run();
    // A run that failed (its fatal error report, the game's "Out of memory" among them) or an
    // output that failed during it replaces nothing: every other output is removed. The first
    // failure is the one told; after a fatal report, which is told already, none.
    bool any_failed = run_failed || out_of_memory;
    for (const std::unique_ptr<RunOutput>& output : outputs_)
        any_failed = any_failed || output->failed();
    for (const std::unique_ptr<RunOutput>& output : outputs_) {
        const bool discard =
            (report.ended_by_output && !output->ended_run()) || (any_failed && !output->failed());
        std::string error = output->finish(discard);
        if (report.error.empty() && !run_failed && !out_of_memory) report.error = std::move(error);
    }
    if (kind_ == RunKind::jump && keeper_ != nullptr) {
        keeper_->end_run(outcome());
        report.warning = keeper_->take_warning();
    }
    // The recording in memory that lacks a key (a key-down with no name, or no memory for its
    // line) is no file the user asked for: it is told, and fails nothing. (The --record file
    // that lacks it fails as an output.)
    const bool written = std::any_of(outputs_.begin(), outputs_.end(),
                                     [](const auto& output) { return output->writes_recording(); });
    // After a fatal report, that report is the one message.
    if (report.warning.empty() && !written && !run_failed && !recording_.error().empty())
        report.warning = "this jump's recording is incomplete: " + recording_.error();
    if (out_of_memory) {
        report.error = "out of memory";  // the status of memory run out outside the game
        report.status = kExitAfterError;
        return report;
    }
    report.status = !report.error.empty() ? kExitUsage : run_status;
    return report;
}

void report_run(const RunReport& run) {
    if (!run.error.empty()) report(run.error);
    if (!run.warning.empty()) report(run.warning);
}
