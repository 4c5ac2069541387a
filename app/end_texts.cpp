/*
 * Words a jump's outcome and folds a list of outcomes into a tally through with_jump, so a whole
 * history and one further jump count by the same rules.
 */
#include "app/end_texts.h"

namespace {

std::string counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string end_title(JumpOutcome outcome, bool watched) {
    const bool landed = outcome == JumpOutcome::landed;
    // Every outcome but landed reads as a crash here, so the caller keeps out jumps that never
    // reached the ground.
    if (watched)
        return landed ? "End of the replay: you survived!" : "End of the replay: you crashed.";
    return landed ? "You survived!" : "You crashed.";
}

Tally with_jump(Tally tally, JumpOutcome outcome) {
    if (!reached_the_ground(outcome)) return tally;
    ++tally.jumps;
    if (outcome == JumpOutcome::landed) {
        ++tally.landings;
        ++tally.landings_in_a_row;
    } else {
        // Order matters: landed, crashed, landed gives 3 jumps, 2 landings, 1 in a row.
        tally.landings_in_a_row = 0;
    }
    return tally;
}

Tally tally_of_jumps(const std::vector<JumpOutcome>& oldest_first) {
    Tally tally;
    for (const JumpOutcome outcome : oldest_first)
        tally = with_jump(tally, outcome);
    return tally;
}

std::string tally_text(const Tally& tally) {
    return counted(tally.jumps, "jump", "jumps") + ", " +
           counted(tally.landings, "landing", "landings") + ", " +
           std::to_string(tally.landings_in_a_row) + " in a row";
}
