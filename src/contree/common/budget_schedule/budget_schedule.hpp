// The budgets of ConTree-LDS's passes. A schedule hands out one budget pair
// (feature discrepancy a, threshold budget b; a pass applies b + 1
// thresholds) for the first pass and, after each pass, the pair of the next,
// until it runs out. The two schedules differ only in the order in which
// they widen the two budgets.
#pragma once

#include <cstdint>
#include <optional>

namespace contree::common::budget_schedule {

struct BudgetPair {
    std::uint64_t a = 0;  // feature discrepancy budget
    std::uint64_t b = 0;  // threshold budget minus one

    friend bool operator==(const BudgetPair&, const BudgetPair&) = default;
};

// What the pass just run reports to the schedule; no schedule reads it yet,
// it is the hook for schedules that adapt to the search.
struct PassFlags {
    bool improved = false;
    bool feature_budget_cut = false;
    bool threshold_budget_cut = false;
};

enum class BudgetScheduleKind : std::uint8_t {
    Diagonal = 0,  // "diagonal", the default
    Square = 1,    // "square"
};

class BudgetSchedule {
public:
    virtual ~BudgetSchedule() = default;
    // The pair of the first pass.
    [[nodiscard]] virtual BudgetPair first() const = 0;
    // The pair of the next pass, or none once the schedule is exhausted (and
    // from then on).
    virtual std::optional<BudgetPair> next(const PassFlags& flags) = 0;
};

}  // namespace contree::common::budget_schedule
