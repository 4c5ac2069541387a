// What the end screens say, in the window and in the page alike: the outcome's title and the
// player's tally of jumps, landings and the current run of landings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/jump_outcome.h"

// "You survived!", "You crashed."; watching a replay, "End of the replay: you survived!" and
// "End of the replay: you crashed." (a jump that did not reach the ground has no end title).
std::string end_title(JumpOutcome outcome, bool watched);

// A player's jumps: how many ended, how many of them in a landing, and the landings since the
// last crash.
struct Tally {
    int jumps = 0;
    int landings = 0;
    int landings_in_a_row = 0;

    bool operator==(const Tally&) const = default;
};

// The tally with one more jump; one that did not reach the ground counts for nothing.
Tally with_jump(Tally tally, JumpOutcome outcome);

// The tally of the jumps, oldest first.
Tally tally_of_jumps(const std::vector<JumpOutcome>& oldest_first);

// One line, e.g. "12 jumps, 7 landings, 3 in a row" ("1 jump, 1 landing, 1 in a row").
std::string tally_text(const Tally& tally);
