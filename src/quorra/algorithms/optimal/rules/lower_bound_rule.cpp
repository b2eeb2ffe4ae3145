// The prune test: a NaN bound never meets the other side, but an upper
// bound that is approximately zero leaves nothing to gain whatever lb is.
#include "quorra/algorithms/optimal/rules/lower_bound_rule.hpp"

#include "quorra/algorithms/common/numeric.hpp"

namespace quorra::algorithms::optimal::rules {

RuleResult LowerBoundRule::evaluate(const NodeContext& context) const {
    if (!is_active()) {
        return RuleResult::pass();
    }
    if (context.lb >= context.ub || common::is_approx_zero(context.ub)) {
        return RuleResult::prune();
    }
    return RuleResult::pass();
}

}  // namespace quorra::algorithms::optimal::rules
