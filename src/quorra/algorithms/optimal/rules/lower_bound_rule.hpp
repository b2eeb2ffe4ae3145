// Prunes a node whose lower bound already reaches the bound it must beat,
// or whose bound leaves no error to gain. Built inactive: the first pass of
// the search turns it on.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/stateful_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class LowerBoundRule final : public StatefulRule {
public:
    explicit LowerBoundRule(RuleState state = RuleState::Inactive, std::uint8_t priority = 100)
        : StatefulRule(priority, 0, state, false) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::string description() const override { return "Lower bound rule"; }
    void relax() override {}
    void reset() override {}
};

}  // namespace quorra::algorithms::optimal::rules
