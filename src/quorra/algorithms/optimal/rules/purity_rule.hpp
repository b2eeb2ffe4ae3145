// Cuts nodes that are already nearly pure, so that early passes spend their
// effort where the error is; relaxation raises the purity a cut needs.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/rule.hpp"

namespace quorra::algorithms::optimal::rules {

class PurityRule final : public Rule {
public:
    PurityRule(double epsilon, double min_purity, std::uint8_t priority = 90,
               RuleState state = RuleState::Inactive, bool relaxable = true)
        : epsilon_(epsilon),
          min_purity_(min_purity),
          priority_(priority),
          state_(state),
          relaxable_(relaxable) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::uint8_t priority() const override { return priority_; }
    [[nodiscard]] std::string description() const override { return "Purity rule"; }
    [[nodiscard]] RuleState state() const override { return state_; }
    [[nodiscard]] bool is_active() const override { return state_ == RuleState::Active; }
    void activate() override { state_ = RuleState::Active; }
    [[nodiscard]] bool is_relaxable() const override { return relaxable_; }
    void deactivate() override { state_ = RuleState::Inactive; }
    void relax() override;
    void reset() override {}
    [[nodiscard]] std::uint8_t delay() const override { return 0; }

    [[nodiscard]] double epsilon() const { return epsilon_; }
    [[nodiscard]] double min_purity() const { return min_purity_; }

private:
    double epsilon_;
    double min_purity_;
    std::uint8_t priority_;
    RuleState state_;
    bool relaxable_;
};

}  // namespace quorra::algorithms::optimal::rules
