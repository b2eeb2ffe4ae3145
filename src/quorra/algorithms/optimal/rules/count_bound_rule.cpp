// Relaxation of a count bound. A step that does not raise the bound (a
// degenerate strategy such as base 0 or an exponential of base 1, or a value
// that wrapped around) would leave the rule active forever, repeating
// identical passes; switching the rule off instead would end the passes on
// one that the stuck bound cut, and call its tree optimal. So such a step
// opens the bound to the limit at once: the next pass is as wide as the rule
// ever allows (with no limit it cuts nothing), and only the relaxation after
// that pass switches the rule off.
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
        current_ = limit_;
        return;
    }
    current_ = next;
    stepped_ = true;
}

}  // namespace quorra::algorithms::optimal::rules
