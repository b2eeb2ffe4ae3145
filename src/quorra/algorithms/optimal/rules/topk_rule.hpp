// Limits the rank of the candidates a node may try, so that early passes
// try only each node's best few features.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/algorithms/optimal/rules/count_bound_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class TopkRule final : public CountBoundRule {
public:
    TopkRule(std::unique_ptr<StepStrategy> step, std::uint64_t limit, std::uint64_t current,
             std::uint8_t priority = 90, std::uint8_t delay = 0, RuleState state = RuleState::Active,
             bool relaxable = true)
        : CountBoundRule(std::move(step), limit, current, priority, delay, state, relaxable) {}

    // Cuts whatever the state: an inactive rule keeps its final bound.
    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override {
        if (context.rank > current()) {
            return RuleResult::cut(SearchStatus::BudgetExhausted);
        }
        return RuleResult::pass();
    }
    [[nodiscard]] std::string description() const override { return "TopK rule"; }
};

}  // namespace quorra::algorithms::optimal::rules
