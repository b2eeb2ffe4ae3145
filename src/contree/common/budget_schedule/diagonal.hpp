// Diagonal schedule: every pair with a <= D and b <= T - 1, by increasing
// a + b and, within one sum, by increasing a. Without any candidate split
// (T = 0) it hands out only the first pair.
#pragma once

#include <cstdint>
#include <optional>

#include "contree/common/budget_schedule/budget_schedule.hpp"

namespace contree::common::budget_schedule {

class Diagonal final : public BudgetSchedule {
public:
    // D: the discrepancy cap; T: the most candidate split positions of any
    // root feature. D + T - 1 must not wrap (the search caps D well below).
    Diagonal(std::uint64_t max_discrepancy, std::uint64_t max_thresholds);

    [[nodiscard]] BudgetPair first() const override { return {a_, b_}; }
    std::optional<BudgetPair> next(const PassFlags& flags) override;

private:
    bool active_;
    std::uint64_t max_b_;
    std::uint64_t max_a_;
    std::uint64_t a_ = 0;
    std::uint64_t b_ = 0;
};

}  // namespace contree::common::budget_schedule
