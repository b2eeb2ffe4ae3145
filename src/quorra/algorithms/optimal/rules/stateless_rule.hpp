// The common behaviour of the fixed rules that keep no state: always
// active, never relaxable, and deaf to activation, relaxation and reset.
#pragma once

#include <cstdint>

#include "quorra/algorithms/optimal/rules/rule.hpp"

namespace quorra::algorithms::optimal::rules {

class StatelessRule : public Rule {
public:
    [[nodiscard]] std::uint8_t priority() const final { return priority_; }
    [[nodiscard]] RuleState state() const final { return RuleState::Active; }
    [[nodiscard]] bool is_active() const final { return true; }
    void activate() final {}
    [[nodiscard]] bool is_relaxable() const final { return false; }
    void deactivate() final {}
    void relax() final {}
    void reset() final {}
    [[nodiscard]] std::uint8_t delay() const final { return 0; }

protected:
    explicit StatelessRule(std::uint8_t priority) : priority_(priority) {}

private:
    std::uint8_t priority_;
};

}  // namespace quorra::algorithms::optimal::rules
