// A node with two levels left, solved whole by the depth-2 solver under the
// node's bound, as both searches do it. The result is complete (searched)
// when it meets the bound: the solver strikes out only candidates that cannot
// reach below it. A re-solve that finds nothing better keeps the subtree
// stored before, which the record's split describes. A solve that the
// search's clock test cut short leaves the best tree it found, not searched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/algorithms/search_params.hpp"
#include "contree/caching/depth2_record.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/data_view.hpp"
#include "platform/invariant.hpp"
#include "platform/stop.hpp"

namespace contree::algorithms::shared {

// `Search` gives time_is_up() (its clock test), its `cache` and
// `statistics`. True when the clock test cut the solve.
template <class Search>
bool solve_depth_two(Search& search, const data::view::DataView& view, const SearchParams& params,
                     caching::Entry& node, std::uint64_t index, std::uint64_t ub) {
    struct ClockTest final : platform::StopCheck {
        explicit ClockTest(Search& s) : search(s) {}
        bool stop_requested() override { return cut = search.time_is_up(); }
        Search& search;
        bool cut = false;
    } clock_test(search);
    const std::uint64_t before = node.error;
    tree::Tree solved = depth2::ConTreeDepth2::fit(view, params.min_sup, params.max_gap, node, ub,
                                                   search.statistics, &clock_test);
    if (!node.tree.has_value() || node.error < before) {
        // Kept as a record; a better re-solve overwrites the node's own.
        const auto record = caching::Depth2Record::of(solved);
        platform::require(record.has_value(), "the depth-2 solver's tree has no record");
        if (node.tree.has_value()) {
            platform::require(*node.tree < search.cache.subtrees.size(), "a stored subtree outside the cache");
            search.cache.subtrees[*node.tree] = *record;
        } else {
            node.tree = search.cache.insert_subtree(*record);
        }
    }
    const bool cut = clock_test.cut;
    if (!cut) {
        node.lower_bound = std::min(node.error, ub);
        node.feasible = node.searched = node.error <= ub;
    }
    search.cache.entry(index) = node;
    ++search.statistics.specialized_solver_calls;
    return cut;
}

}  // namespace contree::algorithms::shared
