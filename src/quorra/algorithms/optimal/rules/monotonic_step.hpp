// Arithmetic steps: 0, b, 2b, 3b, ...
#pragma once

#include <cstdint>

#include "quorra/algorithms/optimal/rules/step_strategy.hpp"

namespace quorra::algorithms::optimal::rules {

// Returns the stored multiple and adds the base afterwards, so the first step is 0 whatever the
// base, and a base of 0 repeats 0 forever.
class Monotonic final : public StepStrategy {
public:
    explicit Monotonic(std::uint64_t base) : step_(base) {}

    std::uint64_t next() override {
        const std::uint64_t r = current_;
        current_ += step_;
        return r;
    }

private:
    std::uint64_t step_;
    std::uint64_t current_ = 0;
};

}  // namespace quorra::algorithms::optimal::rules
