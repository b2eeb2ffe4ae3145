// The shared shape of the two branch rules that bound a count (the path's
// discrepancy, the candidate's rank): a current bound grown by a step
// strategy up to a limit, and one relaxation routine for both.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "quorra/algorithms/optimal/rules/stateful_rule.hpp"
#include "quorra/algorithms/optimal/rules/step_strategy.hpp"

namespace quorra::algorithms::optimal::rules {

class CountBoundRule : public StatefulRule {
public:
    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

    void relax() final;
    void reset() final {}

    [[nodiscard]] std::uint64_t current() const { return current_; }
    [[nodiscard]] std::uint64_t limit() const { return limit_; }
    // The search caps the limit once, from the shape of the problem.
    void set_limit(std::uint64_t limit) { limit_ = limit; }

protected:
    CountBoundRule(std::unique_ptr<StepStrategy> step, std::uint64_t limit, std::uint64_t current,
                   std::uint8_t priority, std::uint8_t delay, RuleState state, bool relaxable);

private:
    std::unique_ptr<StepStrategy> step_;
    std::uint64_t limit_;
    std::uint64_t current_;
    // Whether `current_` was set by the strategy: the first step replaces
    // the initial value outright, later steps must raise the bound.
    bool stepped_ = false;
};

}  // namespace quorra::algorithms::optimal::rules
