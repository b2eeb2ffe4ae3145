// The candidate cuts of a feature that a node may take: those that leave
// at least min_sup rows (and at least one) on each side. The interval
// search and the depth-2 solver's root loop start from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace contree::algorithms::shared {

// The candidates [lo, hi_end) of S that leave at least max(min_sup, 1) of
// the node's n rows on each side; empty when there is none.
struct CandidateRange {
    std::uint64_t lo = 0;
    std::uint64_t hi_end = 0;
    [[nodiscard]] bool empty() const { return lo >= hi_end; }
};

[[nodiscard]] inline CandidateRange candidate_range(std::span<const std::uint64_t> split_indices, std::uint64_t n,
                                                    std::uint64_t min_sup) {
    const std::uint64_t m = std::max<std::uint64_t>(min_sup, 1);
    if (split_indices.empty() || n / 2 < m) {
        return {};
    }
    const auto lo = static_cast<std::uint64_t>(
        std::lower_bound(split_indices.begin(), split_indices.end(), m) - split_indices.begin());
    const auto hi_end = static_cast<std::uint64_t>(
        std::upper_bound(split_indices.begin(), split_indices.end(), n - m) - split_indices.begin());
    return {lo, hi_end};
}

}  // namespace contree::algorithms::shared
