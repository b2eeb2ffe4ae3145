// The time cut: a spent restart budget ends the pass as not exhaustive, a
// spent hard limit ends it as timed out.
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"

namespace quorra::algorithms::optimal::rules {

RuleResult TimeLimitRule::evaluate(const NodeContext&) const {
    if (limit_reached()) {
        return RuleResult::cut(is_relaxable() ? SearchStatus::BudgetExhausted : SearchStatus::TimeLimit);
    }
    return RuleResult::pass();
}

}  // namespace quorra::algorithms::optimal::rules
