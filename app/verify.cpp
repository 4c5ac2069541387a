/*
 * Replays a recorded script on a headless platform and compares what comes out with the check the
 * recording carries. One observer gathers a code for each frame as the run plays, another notes
 * how the run ended. The comparison then goes from fine to coarse: frame codes first, then the
 * number of frames, then the digest, end time and outcome of the whole. The first mismatch decides
 * the verdict and its text.
 */
#include "app/verify.h"

#include <algorithm>

#include "app/jump_outcome.h"
#include "app/observers.h"
#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"

namespace {

// The frames of a replay with their codes, and how it ended.
class ReplayFrames final : public RunObserver {
  public:
    void wait_started(const WaitStart& wait) override { frames.add(wait.frame, wait.time_ns); }
    FrameDigests frames;
};

// Frames count from 1, so frame 3 starts at 2 * kFrameCodeChars. The caller keeps frame within the
// codes present, as substr throws when the start lies past the end. The view points into codes,
// which must outlive it.
std::string_view code_of(const std::string& codes, int frame) {
    return std::string_view(codes).substr(static_cast<size_t>(frame - 1) * kFrameCodeChars,
                                          kFrameCodeChars);
}

}  // namespace

std::string outcome_text(std::string_view outcome, int64_t end_ns) {
    // Cut, not rounded: 27,950,000,000 ns gives 279 tenths, shown as "27.9 s".
    const int64_t tenths = end_ns / 100'000'000;
    return std::string(outcome) + " after " + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10) + " s";
}

Verification verify_recording(const ParsedScript& recording) {
    const RecordingCheck& check = recording.check;
    if (!check.end) {
        return {Verdict::no_check, 0,
                "carries no check (it plays, but does not say what it shows: a hand-written "
                "script, or a recording of plummet 1.0.0)",
                std::nullopt};
    }
    const RecordedEnd& end = *check.end;
    const std::string made_by = check.made_by.empty() ? "an unnamed program" : check.made_by;
    const std::string recorded =
        "recorded by " + made_by + " as " + outcome_text(end.outcome, end.end_ns);

    ReplayFrames replay;
    OutcomeWatch outcome;
    Observers observers;
    observers.add(&replay);
    // The watch listens through two interfaces, so it is added once as each; the casts say which
    // list it joins.
    observers.add(static_cast<RunObserver*>(&outcome));
    observers.add(static_cast<PlayObserver*>(&outcome));
    HeadlessPlatform platform;
    run_program(
        platform, [&observers] { play_plummet(&observers); },
        RunSetup{&observers, &recording.script});
    const FrameDigests& frames = replay.frames;

    // A run that was quit ended at a moment of the player's, which its replay does not share:
    // the frames before that one are what it shows.
    const bool quit = end.outcome == "quit";
    const int compared = quit ? end.frames - 1 : end.frames;
    const int coded = static_cast<int>(check.frame_codes.size()) / kFrameCodeChars;
    int departs = 0;
    for (int f = 1; f <= std::min({compared, coded, frames.frames()}) && departs == 0; ++f)
        if (code_of(check.frame_codes, f) != code_of(frames.codes(), f)) departs = f;
    // With no differing code, a replay that stopped early departs at the first frame it lacks: 200
    // frames against 213 give 201.
    if (departs == 0 && frames.frames() < compared) departs = frames.frames() + 1;
    if (departs == 0 && !quit && frames.frames() > end.frames) departs = end.frames + 1;
    // The last line gives the end time in whole microseconds.
    const int64_t replay_end_ns = frames.last_time_ns() / 1000 * 1000;
    const bool whole_differs =
        !quit && (frames.digest() != end.digest || replay_end_ns != end.end_ns ||
                  outcome_word(outcome.outcome()) != end.outcome);
    if (departs == 0 && !whole_differs) {
        return {Verdict::as_recorded, 0,
                "plays as recorded: " + outcome_text(end.outcome, end.end_ns) + ", " +
                    std::to_string(end.frames) + " frames (recorded by " + made_by + ")",
                frames.last_time_ns()};
    }
    const std::string now =
        ", replayed as " + outcome_text(outcome_word(outcome.outcome()), frames.last_time_ns());
    // Reached only when the codes compared and the frame counts agree but the whole does not, so
    // no frame can be named and 0 is returned.
    if (departs == 0) {
        const char* what = frames.digest() != end.digest
                               ? "its frames are not those its last line's digest stands for"
                               : "it ends otherwise than its last line says";
        return {Verdict::departs, 0,
                "plays differently (" + std::string(what) + "): " + recorded + now,
                frames.last_time_ns()};
    }
    return {Verdict::departs, departs,
            "plays differently from frame " + std::to_string(departs) + ": " + recorded + now,
            frames.last_time_ns()};
}
