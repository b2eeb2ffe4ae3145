// Two early ends of a node's expansion that both searches share: a node
// with no level left is its leaf, and a split that brings the error to 0
// cannot be beaten, so the node is complete whatever candidates are left.
#pragma once

#include <cstdint>

#include "contree/caching/cache.hpp"
#include "contree/caching/entry.hpp"

namespace contree::algorithms::shared {

// Marks `node` and its cache entry at `index` complete as a leaf (depth 0).
inline void settle_leaf(caching::Cache& cache, caching::Entry& node, std::uint64_t index) {
    node.lower_bound = node.error;
    node.feasible = node.trivial = node.searched = true;
    caching::Entry& entry = cache.entry(index);
    entry.lower_bound = entry.error;
    entry.feasible = entry.trivial = entry.searched = true;
}

// Marks `node` and its cache entry at `index` complete at error 0.
inline void settle_zero_error(caching::Cache& cache, caching::Entry& node, std::uint64_t index) {
    node.lower_bound = 0;
    node.feasible = node.searched = true;
    caching::Entry& entry = cache.entry(index);
    entry.lower_bound = entry.error;
    entry.feasible = entry.searched = true;
}

}  // namespace contree::algorithms::shared
