// What both searches derive from the root before they start: the depth the
// recursion really needs, and the bound that max_error puts on the root.
#pragma once

#include <algorithm>
#include <cstdint>

#include "contree/common/saturating.hpp"

namespace contree::algorithms::shared {

// A node of k rows never needs more than k - 1 levels below it, and with at
// most rows + 1 levels the depth-2 and depth-0 cases are only ever met by
// nodes of one row or less, as without the cap; so min(max_depth, rows + 1)
// changes no result, counter or label, and bounds every depth the search
// stores and the recursion it can reach.
[[nodiscard]] inline std::uint64_t effective_depth(std::uint64_t max_depth, std::uint64_t rows) {
    return std::min(max_depth, common::saturating_add(rows, 1));
}

// Only trees whose error lies below max_error are searched, as in the
// binary search. A node's bound is exclusive for what it searches (its
// candidates must reach below it), so the root's bound is max_error itself,
// or the root leaf's error when that is smaller.
[[nodiscard]] inline std::uint64_t root_bound(std::uint64_t max_error, std::uint64_t leaf_error) {
    return std::min(leaf_error, max_error);
}

// The gap the search may leave. A gap lets a node give up a candidate that
// can improve on its bound by less than the gap, which is sound only while
// the bound is the error of a tree in hand. A max_error below the root
// leaf's error is a bound with no tree behind it: a gap there could strike
// out every tree below max_error and leave the root leaf, which claims that
// none exists. Then the search runs without the gap, exactly.
[[nodiscard]] inline std::uint64_t effective_gap(std::uint64_t max_gap, std::uint64_t max_error,
                                                 std::uint64_t leaf_error) {
    return max_error < leaf_error ? 0 : max_gap;
}

// Whether a search result may stand: an improvement is only compared with
// the node's own error, so a root pair can land between max_error and the
// leaf error; then no tree below max_error was found and the root leaf
// stands instead.
[[nodiscard]] inline bool below_max_error(std::uint64_t error, std::uint64_t max_error) {
    return error < max_error || max_error == common::none;
}

}  // namespace contree::algorithms::shared
