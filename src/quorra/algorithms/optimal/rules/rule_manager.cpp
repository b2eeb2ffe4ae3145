// Insertion keeps the manager sorted; evaluation stops at the first rule
// that stops the node.
#include "quorra/algorithms/optimal/rules/rule_manager.hpp"

#include <utility>

#include "platform/invariant.hpp"

namespace quorra::algorithms::optimal::rules {

void RuleManager::add_rule(std::unique_ptr<Rule> rule) {
    platform::require(rule != nullptr, "A rule manager can not hold a null rule");
    rules_.push_back(std::move(rule));
    // Managers hold a handful of rules: one insertion step keeps them sorted,
    // moving the new rule only past rules of strictly lower priority so that
    // equal priorities keep the order of addition.
    std::size_t i = rules_.size() - 1;
    while (i > 0 && rules_[i - 1]->priority() < rules_[i]->priority()) {
        std::swap(rules_[i - 1], rules_[i]);
        --i;
    }
}

RuleResult RuleManager::evaluate(const NodeContext& context) const {
    for (const auto& rule : rules_) {
        RuleResult result = rule->evaluate(context);
        if (!result.proceed) {
            return result;
        }
    }
    return RuleResult::pass();
}

}  // namespace quorra::algorithms::optimal::rules
