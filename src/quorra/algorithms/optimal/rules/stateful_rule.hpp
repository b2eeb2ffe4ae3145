// The common behaviour of the rules that can be switched on and off and
// relaxed between passes: they keep their priority, delay, state and
// relaxability as given, and activation and deactivation only set the state.
#pragma once

#include <cstdint>

#include "quorra/algorithms/optimal/rules/rule.hpp"

namespace quorra::algorithms::optimal::rules {

class StatefulRule : public Rule {
public:
    [[nodiscard]] std::uint8_t priority() const final { return priority_; }
    [[nodiscard]] RuleState state() const final { return state_; }
    [[nodiscard]] bool is_active() const final { return state_ == RuleState::Active; }
    void activate() override { state_ = RuleState::Active; }
    [[nodiscard]] bool is_relaxable() const final { return relaxable_; }
    void deactivate() final { state_ = RuleState::Inactive; }
    [[nodiscard]] std::uint8_t delay() const final { return delay_; }

protected:
    StatefulRule(std::uint8_t priority, std::uint8_t delay, RuleState state, bool relaxable)
        : priority_(priority), delay_(delay), state_(state), relaxable_(relaxable) {}

private:
    std::uint8_t priority_;
    std::uint8_t delay_;
    RuleState state_;
    bool relaxable_;
};

}  // namespace quorra::algorithms::optimal::rules
