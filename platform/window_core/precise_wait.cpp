/*
 * Splits a wait into event waits that stop a margin early and a precise rest up to the deadline,
 * with the margin and the way to rest chosen from measured lateness. next changes no state, so it
 * can be asked again after each step.
 */
#include "platform/window_core/precise_wait.h"

#include <algorithm>

#include "runtime/platform.h"

void Lateness::add(int64_t lateness_ns) {
    kept_ns_.push_replacing_oldest(std::max<int64_t>(lateness_ns, 0));
}

int64_t Lateness::worst_ns() const {
    int64_t worst_ns = 0;
    for (size_t i = 0; i < kept_ns_.size(); ++i)
        worst_ns = std::max(worst_ns, kept_ns_[i]);
    return worst_ns;
}

int64_t Lateness::median_ns() const {
    if (kept_ns_.empty()) return 0;
    std::array<int64_t, kKept> sorted{};
    for (size_t i = 0; i < kept_ns_.size(); ++i)
        sorted[i] = kept_ns_[i];
    std::sort(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(kept_ns_.size()));
    // With all 16 kept this is the ninth smallest, the upper of the two middle ones.
    return sorted[kept_ns_.size() / 2];
}

RestChoice::Way RestChoice::next(bool second_there) const {
    if (!second_there) return Way::first;
    const size_t first = lateness_[0].count();
    const size_t second = lateness_[1].count();
    // Equal counts pick the first way, so the two alternate until each has 16 samples.
    if (first < Lateness::kKept || second < Lateness::kKept)
        return first <= second ? Way::first : Way::second;  // trying both
    return lateness_[1].median_ns() < lateness_[0].median_ns() ? Way::second : Way::first;
}

int64_t PreciseWait::margin_ns(int64_t left_ns) const {
    int64_t fixed_ns = margin_.base_ns;
    // With a 2 ms base and 0.2 ms allowance, a worst lateness of 0.5 ms gives 0.7 ms, and 3 ms
    // stays at 2 ms.
    if (margin_.learns && lateness_.count() == Lateness::kKept)
        fixed_ns = std::min(lateness_.worst_ns() + margin_.allowance_ns, margin_.base_ns);
    return fixed_ns + left_ns / 1000 * margin_.per_thousand;
}

WaitStep PreciseWait::next(int64_t now_ns, int64_t deadline_ns, bool held) const {
    if (now_ns >= deadline_ns) return {WaitStep::Kind::done, 0};
    // The clock stands still: only an event can end the hold.
    if (held) return {WaitStep::Kind::events, kHeldLookNs};
    // Returned whole, since taking a margin off would lose the mark for no deadline.
    if (deadline_ns == kNoDeadline) return {WaitStep::Kind::events, kNoDeadline};
    const int64_t left_ns = deadline_ns - now_ns;
    const int64_t margin_ns = this->margin_ns(left_ns);
    // With a 2 ms margin and no shortest wait, 10 ms left gives 8 ms of events, then a rest.
    if (left_ns <= margin_ns + shortest_event_wait_ns_) return {WaitStep::Kind::rest, left_ns};
    return {WaitStep::Kind::events, left_ns - margin_ns};
}
