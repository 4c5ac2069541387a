/*
 * Builds each title afresh as a UTF-8 string: the game's name, a dash, then parts set apart by
 * middle dots. The titles about a replay pass their path through replay_of, which turns it into a
 * kept jump's start and outcome, a file name or a fixed phrase. No state is held between calls, so
 * the caller passes the path and position each time.
 */
#include "app/window_titles.h"

#include <optional>

#include "app/folders.h"
#include "app/kept_jumps.h"
#include "message/printable.h"

namespace {

constexpr std::string_view kName = "plummet";
constexpr std::string_view kDash = " \u2014 ";  // an em dash between spaces
constexpr std::string_view kDot = " \u00b7 ";   // a middle dot between spaces

// "replay of 2026-12-25 14:03, landed", "replay of NAME", or for a jump not kept "replay of
// the last jump".
std::string replay_of(std::string_view path) {
    const std::string name = last_part(std::string(path), Separators::either);
    if (name.empty()) return "replay of the last jump";
    // A name that does not parse as a kept jump's falls through to the plain name below, so a
    // renamed recording still gets a title.
    if (const std::optional<KeptJumpName> kept = parse_kept_jump_name(name))
        return "replay of " + kept_start_text(*kept, WithSeconds::no) + ", " +
               outcome_word(kept->outcome);
    return "replay of " + printable(name);
}

}  // namespace

std::string idle_title() {
    return std::string(kName);
}

std::string jump_title() {
    return std::string(kName) + std::string(kDash) + "Space: canopy" + std::string(kDot) +
           "\u2190 \u2192: steer" + std::string(kDot) + "c: cut away";
}

std::string replay_title(std::string_view path) {
    return std::string(kName) + std::string(kDash) + replay_of(path) + std::string(kDot) +
           "Esc: stop";
}

std::string paused_title(bool replay, std::string_view path) {
    // The path is not read here, so it may be empty when no replay runs.
    if (!replay) return std::string(kName) + std::string(kDash) + "paused";
    return std::string(kName) + std::string(kDash) + replay_of(path) + std::string(kDot) + "paused";
}

std::string replay_position_title(std::string_view path, const ReplayPosition& position) {
    std::string title = std::string(kName) + std::string(kDash) + replay_of(path) +
                        std::string(kDot) + replay_seconds_text(position.at_ns) + " / " +
                        replay_seconds_text(position.length_ns) + std::string(kDot) +
                        speed_text(position.speed_log2);
    // Goes in before the key hint, so that "Esc: stop" stays last either way.
    if (position.paused) title += std::string(kDot) + "paused";
    return title + std::string(kDot) + "Esc: stop";
}
