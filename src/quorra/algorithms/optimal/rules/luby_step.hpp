// Steps that follow the running sums of the Luby sequence 1, 1, 2, 1, 1, 2,
// 4, ..., scaled by the base: b, 2b, 4b, 5b, 6b, 8b, 12b, ... Restarts grow
// slowly most of the time and occasionally double.
#pragma once

#include <cstdint>
#include <vector>

#include "quorra/algorithms/optimal/rules/step_strategy.hpp"

namespace quorra::algorithms::optimal::rules {

class Luby final : public StepStrategy {
public:
    explicit Luby(std::uint64_t base) : unit_(base), current_(base) {}

    std::uint64_t next() override;

private:
    std::vector<std::uint64_t> seq_{1};  // the terms produced so far
    std::uint64_t unit_;
    std::uint64_t current_;
    std::uint64_t n_ = 1;  // number of terms in seq_
};

}  // namespace quorra::algorithms::optimal::rules
