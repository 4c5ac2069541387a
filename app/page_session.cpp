#include "app/page_session.h"

#include "app/end_screen.h"
#include "app/replay_control.h"
#include "app/run_outputs.h"
#include "app/verify.h"
#include "message/report.h"
#include "runtime/program.h"
#include "script/script_file.h"

namespace {

constexpr int kEndTextRow = 6;  // above the page's "Play again", which stands in the middle

}  // namespace

bool PageSession::play(Platform& platform, const RunScript* script,
                       std::optional<int64_t> replay_length_ns) {
    if (running_) return false;
    running_ = true;
    RunOutputs outputs(script == nullptr ? RunKind::jump : RunKind::scripted);
    RunOutputs::Runner replay;
    if (script != nullptr) {
        // A shared jump is under the player's keys and the page's replay controls.
        replay = [&](const std::function<void()>& game, const RunSetup& setup) {
            const ReplayEnd end = play_replay(
                platform, *script,
                replay_length_ns ? *replay_length_ns : ::replay_length_ns(*script), game, setup,
                on_position_, [this](ReplayPlatform& at) { active_replay_ = &at; });
            active_replay_ = nullptr;
            return end.status;
        };
    }
    const RunReport run =
        outputs.play(platform, script, DisplayAtEnd::keep, EscapeInReplay::ignored, replay);
    // Told in the browser's console: a recording that lacks a key says so rather than passing
    // for whole.
    report_run(run);
    outcome_text_.clear();
    if (outputs.end() == RunEnd::normal) {
        // A jump of the player's own that ends counts; a replay watched does not.
        if (script == nullptr) tally_ = with_jump(tally_, outputs.outcome());
        EndText text{end_title(outputs.outcome(), script != nullptr), {}};
        // The tally shows once the visitor has jumped here.
        if (tally_.jumps > 0) text.lines = {"", tally_text(tally_)};
        const EndScreen end = compose_end_screen(screen_state(), text, kEndTextRow);
        platform.present(end.frame());
        outcome_text_ = text.title;
    }
    recording_ = outputs.recording().text();
    running_ = false;
    return true;
}

bool PageSession::play_link(Platform& platform, std::string_view bytes) {
    replay_error_.clear();
    if (running_) return false;
    ParsedScript parsed;
    replay_error_ = read_link_script(bytes, parsed);
    if (!replay_error_.empty()) return false;
    const RunScript script = std::move(parsed.script);
    // Its length is told once the check has found it; until then the page does not start it.
    return play(platform, &script, 0);
}

bool PageSession::check_link(std::string_view bytes) {
    replay_error_.clear();
    replay_check_.clear();
    link_length_ns_ = 0;
    if (running_) return false;
    ParsedScript parsed;
    replay_error_ = read_link_script(bytes, parsed);
    if (!replay_error_.empty()) return false;
    // A recording that says what it shows is held against its replay; the check replays the
    // whole run, so its length is known. One that says nothing is played unseen to learn it.
    const Verification check = verify_recording(parsed);
    if (check.verdict == Verdict::departs) replay_check_ = check.text;
    link_length_ns_ =
        check.replay_length_ns ? *check.replay_length_ns : ::replay_length_ns(parsed.script);
    return true;
}

void PageSession::set_replay_length(int64_t length_ns) {
    if (active_replay_ != nullptr) active_replay_->set_length_ns(length_ns);
}

void PageSession::set_tally(const Tally& tally) {
    const bool possible = tally.jumps >= 0 && tally.landings >= 0 &&
                          tally.landings <= tally.jumps && tally.landings_in_a_row >= 0 &&
                          tally.landings_in_a_row <= tally.landings;
    tally_ = possible ? tally : Tally{};
}
