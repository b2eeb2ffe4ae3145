// The largest feature budget worth a pass. It must allow an exhaustive pass
// (every path taking the last feature of every order), or a deep tree on few
// features could never be proven optimal; and it stays far below 2^64 so
// that the schedule's sums of budgets cannot wrap.
#pragma once

#include <algorithm>
#include <cstdint>

#include "contree/common/saturating.hpp"

namespace contree::algorithms::contree_lds {

inline constexpr std::uint64_t discrepancy_ceiling = std::uint64_t{1} << 62;

// F features, a root depth of `depth` levels, `general_levels` of which run
// the feature loop (the depth-2 solver spends no discrepancy).
[[nodiscard]] inline std::uint64_t discrepancy_cap_for(std::uint64_t features, std::uint64_t depth,
                                                   std::uint64_t general_levels) {
    using common::saturating_add;
    using common::saturating_mul;
    // F + sum over i = 1 .. depth - 1 of max(F - i, 0), in closed form: the
    // terms are positive for i <= min(depth - 1, F - 1) = j and sum to
    // j F - j (j + 1) / 2.
    const std::uint64_t j = features == 0 || depth == 0 ? 0 : std::min(depth - 1, features - 1);
    const std::uint64_t triangle = j % 2 == 0 ? saturating_mul(j / 2, j + 1) : saturating_mul(j, (j + 1) / 2);
    const std::uint64_t formula = saturating_add(features, saturating_mul(j, features) - triangle);
    const std::uint64_t exhaustive = saturating_mul(features == 0 ? 0 : features - 1, general_levels);
    return std::min(std::max(formula, exhaustive), discrepancy_ceiling);
}

}  // namespace contree::algorithms::contree_lds
