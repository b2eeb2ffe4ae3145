// A node with two levels left, solved whole by the depth-2 solver under the
// node's bound, as both searches do it. The result is complete (searched)
// when it meets the bound: the solver strikes out only candidates that cannot
// reach below it. A re-solve that finds nothing better keeps the subtree
// stored before, which the record's split describes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "contree/algorithms/continuous_tree/statistics.hpp"
#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/algorithms/search_params.hpp"
#include "contree/caching/cache.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::continuous_tree {

inline void solve_depth_two(caching::Cache& cache, const data::view::DataView& view, const SearchParams& params,
                            caching::Entry& node, std::uint64_t index, std::uint64_t ub,
                            ConTreeStatistics& statistics) {
    const std::uint64_t before = node.error;
    tree::Tree solved = depth2::ConTreeDepth2::fit(view, params.min_sup, params.max_gap, node, ub, statistics);
    node.lower_bound = std::min(node.error, ub);
    node.feasible = node.searched = node.error <= ub;
    if (!node.tree.has_value() || node.error < before) {
        node.tree = cache.insert_tree(std::move(solved));
    }
    cache.entry(index) = node;
    ++statistics.specialized_solver_calls;
}

}  // namespace contree::algorithms::continuous_tree
