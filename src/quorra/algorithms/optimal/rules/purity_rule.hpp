// Cuts nodes that are already nearly pure, so that early passes spend their
// effort where the error is; relaxation raises the purity a cut needs.
#pragma once

#include <cstdint>
#include <string>

#include "quorra/algorithms/optimal/rules/stateful_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class PurityRule final : public StatefulRule {
public:
    PurityRule(double epsilon, double min_purity, std::uint8_t priority = 90,
               RuleState state = RuleState::Inactive, bool relaxable = true)
        : StatefulRule(priority, 0, state, relaxable), epsilon_(epsilon), min_purity_(min_purity) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::string description() const override { return "Purity rule"; }
    void relax() override;
    void reset() override {}

    [[nodiscard]] double epsilon() const { return epsilon_; }
    [[nodiscard]] double min_purity() const { return min_purity_; }
    // Whether a stuck relaxation made the rule stop cutting (see relax).
    [[nodiscard]] bool is_open() const { return open_; }

private:
    double epsilon_;
    double min_purity_;
    bool open_ = false;
};

}  // namespace quorra::algorithms::optimal::rules
