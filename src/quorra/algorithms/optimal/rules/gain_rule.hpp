// Limits the accumulated heuristic score gap of a path: early passes follow
// only candidates that score close to each node's best.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/algorithms/optimal/rules/stateful_rule.hpp"
#include "quorra/algorithms/optimal/rules/step_strategy.hpp"

namespace quorra::algorithms::optimal::rules {

class GainRule final : public StatefulRule {
public:
    GainRule(std::unique_ptr<StepStrategy> step, double threshold, double scale, double limit,
             std::uint8_t priority = 91, std::uint8_t delay = 0,
             RuleState state = RuleState::Inactive, bool relaxable = true);

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::string description() const override { return "Gain rule"; }
    void relax() override;
    void reset() override {}

    [[nodiscard]] double threshold() const { return threshold_; }
    [[nodiscard]] double scale() const { return scale_; }
    [[nodiscard]] double limit() const { return limit_; }
    // The search replaces the scale once, by the gap its first pass met.
    void set_scale(double scale) { scale_ = scale; }

private:
    std::unique_ptr<StepStrategy> step_;
    double threshold_;
    double scale_;
    double limit_;
    // Whether `threshold_` was set by the strategy (see relax).
    bool stepped_ = false;
};

}  // namespace quorra::algorithms::optimal::rules
