// The pure-node test goes through the core's one approximate-zero helper.
#include "quorra/algorithms/optimal/rules/pure_node_rule.hpp"

#include "quorra/algorithms/common/numeric.hpp"

namespace quorra::algorithms::optimal::rules {

RuleResult PureNodeRule::evaluate(const NodeContext& context) const {
    if (common::is_approx_zero(context.node_error)) {
        return RuleResult::leaf_node(context.ub, SearchStatus::LeafOptimal);
    }
    return RuleResult::pass();
}

}  // namespace quorra::algorithms::optimal::rules
