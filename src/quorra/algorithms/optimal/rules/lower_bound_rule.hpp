// Prunes a node whose lower bound already reaches the bound it must beat,
// or whose bound leaves no error to gain. Built inactive: the first pass of
// the search turns it on.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/rule.hpp"

namespace quorra::algorithms::optimal::rules {

class LowerBoundRule final : public Rule {
public:
    explicit LowerBoundRule(RuleState state = RuleState::Inactive, std::uint8_t priority = 100)
        : state_(state), priority_(priority) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::uint8_t priority() const override { return priority_; }
    [[nodiscard]] std::string description() const override { return "Lower bound rule"; }
    [[nodiscard]] RuleState state() const override { return state_; }
    [[nodiscard]] bool is_active() const override { return state_ == RuleState::Active; }
    void activate() override { state_ = RuleState::Active; }
    [[nodiscard]] bool is_relaxable() const override { return false; }
    void deactivate() override { state_ = RuleState::Inactive; }
    void relax() override {}
    void reset() override {}
    [[nodiscard]] std::uint8_t delay() const override { return 0; }

private:
    RuleState state_;
    std::uint8_t priority_;
};

}  // namespace quorra::algorithms::optimal::rules
