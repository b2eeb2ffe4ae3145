// Limits the discrepancy of a path, the sum of the candidate ranks taken
// along it, so that early passes explore only near the heuristic's choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/algorithms/optimal/rules/count_bound_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class DiscrepancyRule final : public CountBoundRule {
public:
    DiscrepancyRule(std::unique_ptr<StepStrategy> step, std::uint64_t limit, std::uint64_t current,
                    std::uint8_t priority = 100, std::uint8_t delay = 0,
                    RuleState state = RuleState::Inactive, bool relaxable = true)
        : CountBoundRule(std::move(step), limit, current, priority, delay, state, relaxable) {}

    // Cuts whatever the state: an inactive rule keeps its final bound.
    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override {
        if (context.discrepancy > current()) {
            return RuleResult::cut(SearchStatus::BudgetExhausted);
        }
        return RuleResult::pass();
    }
    [[nodiscard]] std::string description() const override { return "Discrepancy rule"; }
};

}  // namespace quorra::algorithms::optimal::rules
