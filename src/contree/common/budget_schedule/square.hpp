// Square schedule: grows both budgets shell by shell, the pairs with
// max(a, b) = level for level = 1, 2, ..., each shell as (level, 0..level-1),
// (0..level-1, level), (level, level). The threshold budget only grows when
// thresholds are tried one at a time (split selection "first"); otherwise
// only the feature budget does.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "contree/common/budget_schedule/budget_schedule.hpp"

namespace contree::common::budget_schedule {

class Square final : public BudgetSchedule {
public:
    // D: the discrepancy cap; T: the most candidate split positions of any
    // root feature; grows_thresholds: split selection is "first".
    Square(std::uint64_t max_discrepancy, std::uint64_t max_thresholds, bool grows_thresholds);

    [[nodiscard]] BudgetPair first() const override { return {0, 0}; }
    std::optional<BudgetPair> next(const PassFlags& flags) override;

private:
    std::deque<BudgetPair> queue_;
    std::uint64_t max_a_;
    std::uint64_t max_b_;
    std::uint64_t level_ = 0;
};

}  // namespace contree::common::budget_schedule
