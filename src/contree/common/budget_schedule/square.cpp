// Fills the queue one shell at a time, skipping shells that lie wholly
// outside the bounds.
#include "contree/common/budget_schedule/square.hpp"

#include <algorithm>

namespace contree::common::budget_schedule {

Square::Square(std::uint64_t max_discrepancy, std::uint64_t max_thresholds, bool grows_thresholds)
    : max_a_(max_discrepancy),
      max_b_(grows_thresholds && max_thresholds != 0 ? max_thresholds - 1 : 0) {}

std::optional<BudgetPair> Square::next(const PassFlags& /*flags*/) {
    if (queue_.empty()) {
        for (;;) {
            // Once exhausted, every call still raises the level: past the
            // bound it never comes back, and the largest level cannot wrap
            // before the bound stops it.
            if (level_ > std::max(max_a_, max_b_)) {
                return std::nullopt;
            }
            ++level_;
            if (level_ > std::max(max_a_, max_b_)) {
                return std::nullopt;
            }
            const std::uint64_t level = level_;
            if (level <= max_a_) {
                for (std::uint64_t i = 0; i < level && i <= max_b_; ++i) {
                    queue_.push_back({level, i});
                }
            }
            if (level <= max_b_) {
                for (std::uint64_t j = 0; j < level && j <= max_a_; ++j) {
                    queue_.push_back({j, level});
                }
            }
            if (level <= max_a_ && level <= max_b_) {
                queue_.push_back({level, level});
            }
            if (!queue_.empty()) {
                break;
            }
        }
    }
    const BudgetPair pair = queue_.front();
    queue_.pop_front();
    return pair;
}

}  // namespace contree::common::budget_schedule
