/*
 * Combines how a run ended with its last act into one outcome, and gives each outcome its word.
 */
#include "app/jump_outcome.h"

#include <array>

namespace {

// Indexed by the enumerator's value, so the words must stand in the order of JumpOutcome.
constexpr std::array<const char*, 5> kOutcomeWords = {"unfinished", "landed", "crashed", "quit",
                                                      "error"};

}  // namespace

const char* outcome_word(JumpOutcome outcome) {
    return kOutcomeWords[static_cast<size_t>(outcome)];
}

JumpOutcome outcome_of(RunEnd end, Act last_act) {
    switch (end) {
        case RunEnd::quit:
        case RunEnd::stopped:
            return JumpOutcome::quit;
        case RunEnd::error:
            return JumpOutcome::error;
        case RunEnd::normal:
            break;
    }
    return last_act == Act::landing ? JumpOutcome::landed : JumpOutcome::crashed;
}
