// The best tree of depth at most 2 for one node, in one call: the root split
// is searched feature by feature with the interval pruner, and for each root
// candidate both sides are solved exactly by one sweep per second-level
// feature. The continuous searches call it for every node with two levels
// left. Given the search's clock test, a long solve ends early when time
// is up, with the best tree found until then.
#pragma once

#include <cstdint>

#include "contree/algorithms/shared/statistics.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/tree/tree.hpp"
#include "platform/stop.hpp"

namespace contree::algorithms::depth2 {

class ConTreeDepth2 {
public:
    // Solves `view` with `min_sup` rows per part and the node's `max_gap`.
    // `record` is the caller's copy of the node's entry: its error is the one
    // to beat (strictly), and when a tree beats it, its error, feature and
    // threshold are set to that tree's; nothing else of it is written. `ub`
    // bounds the pruning. Adds one to specialized_solver_calls per evaluated
    // root candidate (the caller counts the run itself).
    //
    // The returned tree is that best tree, normalised. When nothing beats the
    // record, it is a single leaf with the record's label and error: a caller
    // re-solving an entry that holds a stored subtree keeps that subtree
    // (which the record's error describes) instead of storing this one.
    //
    // `clock_test` (borrowed, may be null: the solve runs to its end) is the
    // search's clock test, asked every so much work; once it answers true,
    // the solve returns at once the best tree found so far, with the record
    // describing it.
    [[nodiscard]] static tree::Tree fit(const data::view::DataView& view, std::uint64_t min_sup,
                                        std::uint64_t max_gap, caching::Entry& record, std::uint64_t ub,
                                        shared::ConTreeStatistics& statistics,
                                        platform::StopCheck* clock_test = nullptr);
};

}  // namespace contree::algorithms::depth2
