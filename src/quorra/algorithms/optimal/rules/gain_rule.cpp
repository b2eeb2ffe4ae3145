// The gain cut and its relaxation. The first step replaces the initial
// threshold outright; every later step must raise it. A step that does not
// (a scale of 0, negative or NaN, a degenerate strategy, a wrapped value)
// opens the threshold to the limit at once, for the same reason as a stuck
// count bound: the rule must neither stay active forever nor switch off
// after a pass that its stuck threshold cut. A NaN limit caps nothing, so
// there the widest threshold is +infinity.
#include "quorra/algorithms/optimal/rules/gain_rule.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/invariant.hpp"

namespace quorra::algorithms::optimal::rules {

GainRule::GainRule(std::unique_ptr<StepStrategy> step, double threshold, double scale, double limit,
                   std::uint8_t priority, std::uint8_t delay, RuleState state, bool relaxable)
    : StatefulRule(priority, delay, state, relaxable),
      step_(std::move(step)),
      threshold_(threshold),
      scale_(scale),
      limit_(limit) {
    platform::require(step_ != nullptr, "A gain rule needs a step strategy");
}

RuleResult GainRule::evaluate(const NodeContext& context) const {
    // An inactive rule cuts nothing; a NaN gap passes.
    if (is_active() && context.gain_gap > threshold_) {
        return RuleResult::cut(SearchStatus::BudgetExhausted);
    }
    return RuleResult::pass();
}

void GainRule::relax() {
    if (!is_active()) {
        return;
    }
    const double widest = std::isnan(limit_) ? std::numeric_limits<double>::infinity() : limit_;
    if (is_relaxable() && threshold_ >= widest) {
        deactivate();
        return;
    }
    double next = static_cast<double>(step_->next()) * scale_;
    if (next >= limit_) {
        next = limit_;
    }
    // `!(next > threshold_)` also catches a NaN on either side.
    if (is_relaxable() && stepped_ && !(next > threshold_)) {
        threshold_ = widest;
        return;
    }
    threshold_ = next;
    stepped_ = true;
}

}  // namespace quorra::algorithms::optimal::rules
