// The web build's entry, run in the page's worker (web/worker.js passes the page's messages on):
// plummet_start at load and for "Play again", plummet_start_replay to watch a shared jump,
// plummet_wait_for_player around the page's start prompt, plummet_key for each key-down on the
// page's canvas, plummet_touch whenever its touch buttons held change, plummet_pad for each
// change of a gamepad, plummet_pause for its Pause button, plummet_page_hidden and
// plummet_page_frozen as the page is hidden or frozen and comes back, and plummet_set_tally with
// the player's tally kept from earlier visits. A run returns to the worker's event loop at its
// first wait and goes on from there; when the program ends, the canvas holds the run's last
// picture, dimmed, with what happened and the tally, and the glue hears of it and reads what it
// said (plummet_outcome, plummet_tally_text), the tally to keep (plummet_tally) and the run's
// recording (plummet_recording) to share it.
#include <cstdio>
#include <optional>
#include <string>

#include "app/end_screen.h"
#include "app/end_texts.h"
#include "app/observers.h"
#include "app/recording.h"
#include "app/replay_control.h"
#include "app/verify.h"
#include "game/descent.h"
#include "platform/web/web_platform.h"
#include "runtime/program.h"
#include "script/script.h"

namespace {
bool g_running = false;         // one run at a time
constexpr int kEndTextRow = 6;  // above the page's "Play again", which stands in the middle

// The last run's recording, kept for the page once the run has ended.
std::string& last_recording() {
    static std::string text;
    return text;
}

// What the end of the last run said ("You survived!", ...), "" after one that did not end
// normally.
std::string& last_outcome() {
    static std::string text;
    return text;
}

// The player's jumps in this browser: the page keeps the counts in its storage and gives them
// back at its start; a jump of the player's own that ends counts, a replay watched does not.
Tally& page_tally() {
    static Tally tally;
    return tally;
}

// What was wrong with the last script given to plummet_start_replay, "" when it read.
std::string& replay_error() {
    static std::string message;
    return message;
}

// What the check of the last shared jump found when it departs from its recording, else "".
std::string& replay_check() {
    static std::string message;
    return message;
}

// The replay playing now, for the page's controls; null between replays.
ReplayPlatform*& active_replay() {
    static ReplayPlatform* replay = nullptr;
    return replay;
}

void play(const RunScript* script) {
    if (g_running) return;
    g_running = true;
    Platform& platform = web_platform();
    Outcome outcome;
    Recording recording;  // the window's recorder, with no file
    Observers observers;
    observers.add(static_cast<RunObserver*>(&outcome));
    observers.add(static_cast<PlayObserver*>(&outcome));
    observers.add(&recording);
    const auto game = [&observers] { play_plummet(&observers); };
    const RunSetup setup{&observers, script, DisplayAtEnd::keep};
    if (script != nullptr) {
        // A shared jump is under the player's keys and the page's replay controls.
        play_replay(
            platform, *script, replay_length_ns(*script), game, setup,
            [](const ReplayPosition& p) {
                report_replay_position(static_cast<double>(p.at_ns) / 1e6,
                                       static_cast<double>(p.length_ns) / 1e6, p.frame,
                                       p.speed_log2, p.paused);
            },
            [](ReplayPlatform& replay) { active_replay() = &replay; });
        active_replay() = nullptr;
    } else {
        run_program(platform, game, setup);
    }
    recording.end(outcome.word());
    last_outcome().clear();
    if (outcome.end() == RunEnd::normal) {
        const JumpResult result =
            outcome.last_act() == Act::landing ? JumpResult::landed : JumpResult::crashed;
        if (script == nullptr) page_tally() = with_jump(page_tally(), result);
        const EndText text{end_title(result, script != nullptr), {"", tally_text(page_tally())}};
        const EndScreen end = compose_end_screen(screen_state(), text, kEndTextRow);
        platform.present(end.frame());
        last_outcome() = text.title;
    }
    // A recording that lacks a key says so (in the console) rather than passing for whole.
    if (!recording.error().empty())
        std::fprintf(stderr, "plummet: %s\n", recording.error().c_str());
    last_recording() = recording.text();
    g_running = false;
    report_run_ended();
}
}  // namespace

extern "C" __attribute__((used)) void plummet_start() {
    play(nullptr);
}

// Plays the script's run at real pace; the player's keys do not steer it. A script that does not
// read starts nothing, and plummet_replay_error says why.
extern "C" __attribute__((used)) void plummet_start_replay(const char* text) {
    replay_error().clear();
    if (g_running) return;
    const ParsedScript parsed = parse_script(text);
    if (parsed.error && parsed.error->line > 0) {
        replay_error() =
            "line " + std::to_string(parsed.error->line) + ": " + parsed.error->message;
        return;
    }
    if (parsed.error) {
        replay_error() = parsed.error->message;  // of the script as a whole
        return;
    }
    // A recording that says what it shows is held against its replay first.
    replay_check().clear();
    if (const Verification check = verify_recording(parsed); check.verdict == Verdict::departs)
        replay_check() = check.text;
    const RunScript script = parsed.script;
    play(&script);
}

// What the check of the shared jump found when its replay departs from its recording ("plays
// differently from frame 213: ..."), "" when it shows what it says or carries no check.
extern "C" __attribute__((used)) const char* plummet_replay_check() {
    return replay_check().c_str();
}

// The page's replay controls: a command (ReplayCommand's number), or a move to a moment in
// milliseconds (the position slider). Nothing between replays.
extern "C" __attribute__((used)) void plummet_replay_command(int command) {
    if (active_replay() == nullptr || command < 0 ||
        command > static_cast<int>(ReplayCommand::last_frame))
        return;
    active_replay()->command(static_cast<ReplayCommand>(command));
    wake_wait();
}

extern "C" __attribute__((used)) void plummet_replay_seek(double at_ms) {
    if (active_replay() == nullptr || !(at_ms >= 0)) return;
    active_replay()->seek_to(static_cast<int64_t>(at_ms * 1e6));
    wake_wait();
}

// Why the script last given to plummet_start_replay started nothing ("line N: message", which
// the page shows), or "" when it read. The text stays valid until the next replay.
extern "C" __attribute__((used)) const char* plummet_replay_error() {
    return replay_error().c_str();
}

// What the end of the last run said, for the page's status: "" before any, or after a run
// that did not end normally.
extern "C" __attribute__((used)) const char* plummet_outcome() {
    return last_outcome().c_str();
}

// The tally as the page keeps it: "JUMPS LANDINGS IN_A_ROW".
extern "C" __attribute__((used)) const char* plummet_tally() {
    static std::string counts;
    const Tally& tally = page_tally();
    counts = std::to_string(tally.jumps) + " " + std::to_string(tally.landings) + " " +
             std::to_string(tally.landings_in_a_row);
    return counts.c_str();
}

// The tally the page kept from earlier visits; counts that cannot be are taken as none.
extern "C" __attribute__((used)) void plummet_set_tally(int jumps, int landings,
                                                        int landings_in_a_row) {
    const bool possible = jumps >= 0 && landings >= 0 && landings <= jumps &&
                          landings_in_a_row >= 0 && landings_in_a_row <= landings;
    page_tally() = possible ? Tally{jumps, landings, landings_in_a_row} : Tally{};
}

// The tally's line on the end screen ("3 jumps, 1 landing, 0 in a row"), for the page's status.
extern "C" __attribute__((used)) const char* plummet_tally_text() {
    static std::string text;
    text = tally_text(page_tally());
    return text.c_str();
}

// The script of the last run that ended, "" before any.
extern "C" __attribute__((used)) const char* plummet_recording() {
    return last_recording().c_str();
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
