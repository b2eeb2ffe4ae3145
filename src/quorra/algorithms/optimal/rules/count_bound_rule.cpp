// Relaxation of a count bound. Beyond stepping up to the limit, a step that
// does not raise the bound (a degenerate strategy such as base 0 or an
// exponential of base 1, or a value that wrapped around) ends the rule's
// relaxations: otherwise the rule would stay active forever and the search
// would repeat identical passes. The bound is kept, never lowered.
#include "quorra/algorithms/optimal/rules/count_bound_rule.hpp"

#include <algorithm>
#include <utility>

#include "platform/invariant.hpp"

namespace quorra::algorithms::optimal::rules {

CountBoundRule::CountBoundRule(std::unique_ptr<StepStrategy> step, std::uint64_t limit,
                               std::uint64_t current, std::uint8_t priority, std::uint8_t delay,
                               RuleState state, bool relaxable)
    : StatefulRule(priority, delay, state, relaxable), step_(std::move(step)), limit_(limit), current_(current) {
    platform::require(step_ != nullptr, "A count bound rule needs a step strategy");
}

void CountBoundRule::relax() {
    if (!is_active()) {
        return;
    }
    if (is_relaxable() && current_ >= limit_) {
        deactivate();
        return;
    }
    const std::uint64_t next = std::min(step_->next(), limit_);
    if (is_relaxable() && stepped_ && next <= current_) {
        deactivate();
        return;
    }
    current_ = next;
    stepped_ = true;
}

}  // namespace quorra::algorithms::optimal::rules
