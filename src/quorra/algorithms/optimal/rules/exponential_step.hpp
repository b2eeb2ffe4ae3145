// Geometric steps: 1, b, b^2, b^3, ...
#pragma once

#include <cstdint>

#include "quorra/algorithms/optimal/rules/step_strategy.hpp"

namespace quorra::algorithms::optimal::rules {

// Returns the stored power and multiplies it afterwards, so the first step is 1 whatever the base.
class Exponential final : public StepStrategy {
public:
    explicit Exponential(std::uint64_t base) : factor_(base) {}

    std::uint64_t next() override {
        const std::uint64_t r = current_;
        // Unsigned overflow wraps: with base 2, the 65th call returns 0.
        current_ *= factor_;
        return r;
    }

private:
    std::uint64_t current_ = 1;
    std::uint64_t factor_;
};

}  // namespace quorra::algorithms::optimal::rules
