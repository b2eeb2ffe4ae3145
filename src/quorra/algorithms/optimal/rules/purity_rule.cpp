// The purity cut and its relaxation.
//
// An inactive rule passes: once its relaxations are over, a rule that still
// cut pure nodes would make every later pass end cut, and a search with a
// restart rule would repeat identical passes until its hard time limit.
//
// A relaxation that does not raise `min_purity` (an epsilon that is 0,
// negative, NaN or lost to rounding, or a bound of -infinity or NaN) cannot
// reach the cap of 1.0. Switching the rule off there would end the passes on
// one that the stuck bound cut and call its tree optimal; instead the rule
// stops cutting at once, so that the next pass is exhaustive, and only the
// relaxation after it switches the rule off.
#include "quorra/algorithms/optimal/rules/purity_rule.hpp"

#include "quorra/algorithms/common/numeric.hpp"

namespace quorra::algorithms::optimal::rules {

RuleResult PurityRule::evaluate(const NodeContext& context) const {
    if (!is_active() || open_) {
        return RuleResult::pass();
    }
    const double error = common::nan_min(context.node_error, context.leaf_error);
    const double purity = 1.0 - error / static_cast<double>(context.support);
    // A NaN purity passes.
    if (purity >= min_purity_) {
        return RuleResult::cut(SearchStatus::BudgetExhausted);
    }
    return RuleResult::pass();
}

void PurityRule::relax() {
    if (!is_active()) {
        return;
    }
    if (is_relaxable() && (open_ || min_purity_ >= 1.0)) {
        deactivate();
        return;
    }
    double next = min_purity_ + epsilon_;
    if (next >= 1.0) {
        next = 1.0;
    }
    if (is_relaxable() && !(next > min_purity_)) {
        open_ = true;
        return;
    }
    min_purity_ = next;
}

}  // namespace quorra::algorithms::optimal::rules
