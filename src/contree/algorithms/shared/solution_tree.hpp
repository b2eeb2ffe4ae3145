// Reading the result tree out of a search's cache: the root entry, then each
// best split's children in pre-order, with the depth-2 solver's stored
// subtrees grafted where their entries stand.
#pragma once

#include <cstdint>

#include "contree/caching/cache.hpp"
#include "contree/tree/tree.hpp"

namespace contree::algorithms::shared {

// The normalised result tree; empty when the cache has no root entry.
[[nodiscard]] tree::Tree build_solution_tree(const caching::Cache& cache);

// Appends below tree node `node` the children of cache entry `entry`, each
// with its whole subtree (left first).
void expand_children(const caching::Cache& cache, tree::Tree& tree, std::uint64_t node, std::uint64_t entry);

}  // namespace contree::algorithms::shared
