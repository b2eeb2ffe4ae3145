// The eleven settings of a RawConTree object, as its constructor converted
// them. They never change after construction; every fit builds its search
// from them anew.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "native/contree/core.hpp"

namespace native::contree {

// `max_error` when the caller gave None: no bound.
inline constexpr std::uint64_t no_error_bound = std::numeric_limits<std::uint64_t>::max();

struct Settings {
    std::uint64_t min_sup = 1;
    std::uint64_t max_depth = 3;
    double max_time = 600.0;
    std::uint64_t max_error = no_error_bound;
    std::uint64_t max_gap = 0;
    core::SplitSelection split_selection = core::SplitSelection::Mid;
    bool sort_by_heuristic = false;
    bool fast_d2 = true;
    bool use_lds = false;
    std::optional<std::uint64_t> random_state;
    core::BudgetScheduleKind budget_schedule = core::BudgetScheduleKind::Diagonal;
};

}  // namespace native::contree
