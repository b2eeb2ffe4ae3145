// A node is reusable once both its error and the bound it holds under are
// finite numbers.
#include "quorra/algorithms/optimal/rules/usable_node_rule.hpp"

#include <cmath>

namespace quorra::algorithms::optimal::rules {

RuleResult UsableNodeRule::evaluate(const NodeContext& context) const {
    if (std::isfinite(context.node_error) && std::isfinite(context.node_upper_bound)) {
        return RuleResult::reuse();
    }
    return RuleResult::pass();
}

}  // namespace quorra::algorithms::optimal::rules
