// Walks the diagonals a + b = s of the budget rectangle, each from its
// smallest a up.
#include "contree/common/budget_schedule/diagonal.hpp"

#include <algorithm>

namespace contree::common::budget_schedule {

// Steps through the budget pairs using only the pair last handed out, kept in a_ and b_: next
// moves to a larger a on the same sum, or opens the next sum at its smallest a. With D = 1 and T =
// 3 the pairs run (0,0), (0,1), (1,0), (0,2), (1,1), (1,2).
Diagonal::Diagonal(std::uint64_t max_discrepancy, std::uint64_t max_thresholds)
    : active_(max_thresholds != 0),
      max_b_(max_thresholds == 0 ? 0 : max_thresholds - 1),
      max_a_(max_discrepancy) {}

std::optional<BudgetPair> Diagonal::next(const PassFlags& /*flags*/) {
    if (!active_) {
        return std::nullopt;
    }
    const std::uint64_t last_sum = max_a_ + max_b_;
    const std::uint64_t s = a_ + b_;
    if (s > last_sum) {
        return std::nullopt;
    }
    const std::uint64_t first_a_on_s = s > max_b_ ? s - max_b_ : 0;
    std::uint64_t a = std::max(first_a_on_s, a_ + 1);
    std::uint64_t sum = s;
    if (a > std::min(max_a_, s)) {
        // Nothing has been stored yet, so later calls end here again.
        if (s == last_sum) {
            return std::nullopt;
        }
        sum = s + 1;
        a = sum > max_b_ ? sum - max_b_ : 0;
    }
    a_ = a;
    b_ = sum - a;
    return BudgetPair{a_, b_};
}

}  // namespace contree::common::budget_schedule
