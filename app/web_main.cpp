// The web build's entry, run in the page's worker (web/worker.js passes the page's messages on):
// plummet_start at load and for "Play again", plummet_start_replay to watch a shared jump (and,
// in a second worker, plummet_check_link to check it, whose length plummet_replay_length gives),
// plummet_wait_for_player around the page's start prompt, plummet_key for each key-down on the
// page's canvas, plummet_touch whenever its touch buttons held change, plummet_pad for each
// change of a gamepad, plummet_pause for its Pause button, plummet_page_hidden and
// plummet_page_frozen as the page is hidden or frozen and comes back, and plummet_set_tally with
// the player's tally kept from earlier visits. A run returns to the worker's event loop at its
// first wait and goes on from there; when the program ends, the canvas holds the run's last
// picture, dimmed, with what happened and the tally, and the glue hears of it and reads what it
// said (plummet_outcome, plummet_tally_text), the tally to keep (plummet_tally) and the run's
// recording (plummet_recording) to share it. plummet_queued_keys serves the glue's latency
// trace.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/page_session.h"
#include "app/replay_control.h"
#include "platform/web/web_platform.h"
#include "runtime/keyboard.h"

namespace {

// The page's one session: its runs, its tally, the last run's recording; where a replay stands
// is told to the page as it moves.
PageSession& session() {
    static PageSession page([](const ReplayPosition& p) {
        report_replay_position(static_cast<double>(p.at_ns) / 1e6,
                               static_cast<double>(p.length_ns) / 1e6, p.frame, p.speed_log2,
                               p.paused);
    });
    return page;
}

}  // namespace

extern "C" __attribute__((used)) void plummet_start() {
    if (session().play(web_platform(), nullptr)) report_run_ended();
}

// Plays the link's script, given as its bytes (length of them, NUL bytes and all), under the
// player's keys and the page's replay controls; the keys do not steer its run. A script that
// does not read starts nothing, and plummet_replay_error says why.
extern "C" __attribute__((used)) void plummet_start_replay(const char* bytes, int length) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    if (session().play_link(web_platform(), std::string_view(bytes, size))) report_run_ended();
}

// Checks the link's script (its bytes, as for plummet_start_replay) against what its recording
// says it shows, in a worker of its own, beside the one that plays it: plummet_replay_error says
// whether it read, plummet_replay_check what the check found and plummet_link_length_ms how long
// its replay is.
extern "C" __attribute__((used)) void plummet_check_link(const char* bytes, int length) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    session().check_link(std::string_view(bytes, size));
}

// What the check of the shared jump found when its replay departs from its recording ("plays
// differently from frame 213: ..."), "" when it shows what it says or carries no check.
extern "C" __attribute__((used)) const char* plummet_replay_check() {
    return session().replay_check().c_str();
}

extern "C" __attribute__((used)) double plummet_link_length_ms() {
    return static_cast<double>(session().link_length_ns()) / 1e6;
}

// The length of the replay playing now, in milliseconds, once its check has found it.
extern "C" __attribute__((used)) void plummet_replay_length(double length_ms) {
    if (!(length_ms >= 0)) return;
    session().set_replay_length(static_cast<int64_t>(length_ms * 1e6));
}

// The page's replay controls: a command (ReplayCommand's number), or a move to a moment in
// milliseconds (the position slider). Nothing between replays.
extern "C" __attribute__((used)) void plummet_replay_command(int command) {
    ReplayPlatform* replay = session().active_replay();
    if (replay == nullptr || command < 0 || command > static_cast<int>(ReplayCommand::last_frame))
        return;
    replay->command(static_cast<ReplayCommand>(command));
    wake_wait();
}

extern "C" __attribute__((used)) void plummet_replay_seek(double at_ms) {
    ReplayPlatform* replay = session().active_replay();
    if (replay == nullptr || !(at_ms >= 0)) return;
    replay->seek_to(static_cast<int64_t>(at_ms * 1e6));
    wake_wait();
}

// Why the script last given to plummet_start_replay started nothing ("the link:N: message", as
// the program says "FILE:N: message"; the page shows it), or "" when it read. The text stays
// valid until the next replay.
extern "C" __attribute__((used)) const char* plummet_replay_error() {
    return session().replay_error().c_str();
}

// What the end of the last run said, for the page's status: "" before any, or after a run
// that did not end normally.
extern "C" __attribute__((used)) const char* plummet_outcome() {
    return session().outcome_text().c_str();
}

// The tally as the page keeps it: "JUMPS LANDINGS IN_A_ROW".
extern "C" __attribute__((used)) const char* plummet_tally() {
    static std::string counts;
    const Tally& tally = session().tally();
    counts = std::to_string(tally.jumps) + " " + std::to_string(tally.landings) + " " +
             std::to_string(tally.landings_in_a_row);
    return counts.c_str();
}

// The tally the page kept from earlier visits; counts that cannot be are taken as none.
extern "C" __attribute__((used)) void plummet_set_tally(int jumps, int landings,
                                                        int landings_in_a_row) {
    session().set_tally({jumps, landings, landings_in_a_row});
}

// The tally's line on the end screen ("3 jumps, 1 landing, 0 in a row"), for the page's status.
extern "C" __attribute__((used)) const char* plummet_tally_text() {
    static std::string text;
    text = tally_text(session().tally());
    return text.c_str();
}

// The script of the last run that ended, "" before any.
extern "C" __attribute__((used)) const char* plummet_recording() {
    return session().recording().c_str();
}

extern "C" __attribute__((used)) void plummet_touch(int held_bits) {
    set_touch_controls(static_cast<unsigned>(held_bits));
}

// A key-down on the page's canvas: KeyboardEvent's code and key, and its modifiers as bits (1
// Shift, 2 Ctrl, 4 Alt, 8 Meta).
extern "C" __attribute__((used)) void plummet_key(const char* code, const char* key,
                                                  int modifier_bits) {
    const auto has = [modifier_bits](int bit) { return (modifier_bits & bit) != 0; };
    take_key_down(code, key, {has(1), has(2), has(4), has(8)});
}

// The entries in the key queue now, for the glue's latency trace: the game reads the queue only
// between waits, so that a drop from one frame shown to the next marks the keys read.
extern "C" __attribute__((used)) int plummet_queued_keys() {
    return key_queue_length();
}

// A gamepad of the standard mapping in a slot (the Gamepad API's index): its buttons as bits (1
// d-pad left, 2 d-pad right, 4 south, 8 east, 16 west) and the left stick's x; buttons -1 for
// none in the slot.
extern "C" __attribute__((used)) void plummet_pad(int slot, int buttons, float stick_x) {
    if (buttons < 0) {
        set_pad(slot, std::nullopt);
        return;
    }
    const auto has = [buttons](int bit) { return (buttons & bit) != 0; };
    set_pad(slot, PadReading{.dpad_left = has(1),
                             .dpad_right = has(2),
                             .south = has(4),
                             .east = has(8),
                             .west = has(16),
                             .stick_x = stick_x});
}

// The page hidden or shown again, frozen or resumed, at_ms on the worker's clock.
extern "C" __attribute__((used)) void plummet_page_hidden(int hidden, double at_ms) {
    set_page_hidden(hidden != 0, at_ms);
}

extern "C" __attribute__((used)) void plummet_pause() {
    press_pause();
}

extern "C" __attribute__((used)) void plummet_page_frozen(int frozen, double at_ms) {
    set_page_frozen(frozen != 0, at_ms);
}

// Non-zero before a run that starts with the player's key or tap; zero at that key or tap.
extern "C" __attribute__((used)) void plummet_wait_for_player(int waiting) {
    set_waiting_for_player(waiting != 0);
}
