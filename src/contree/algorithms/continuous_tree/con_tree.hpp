// ConTree: the optimal decision tree of bounded depth over continuous
// features, by a depth-first branch-and-bound search over split thresholds.
// A node is a row set with a remaining depth; its candidates are the places
// where a feature's value rank changes; a candidate is solved by solving its
// two children under bounds derived from the best pair so far. Sub-problems
// are cached by remaining depth and row set, nodes with two levels left go
// to the depth-2 solver, and an interval pruner strikes out candidates that
// cannot improve.
#pragma once

#include <cstdint>
#include <tuple>

#include "contree/algorithms/search_params.hpp"
#include "contree/algorithms/shared/child_entry.hpp"
#include "contree/algorithms/shared/folding_path.hpp"
#include "contree/algorithms/shared/interval_search.hpp"
#include "contree/algorithms/shared/recursion_stack.hpp"
#include "contree/algorithms/shared/similar_children.hpp"
#include "contree/algorithms/shared/statistics.hpp"
#include "contree/caching/cache.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/child_views.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/tree/tree.hpp"
#include "platform/chacha12.hpp"
#include "platform/clock.hpp"
#include "platform/deep_call.hpp"
#include "platform/stop.hpp"

namespace contree::algorithms::continuous_tree {

using shared::ConTreeStatistics;
using shared::ConTreeStatus;
using shared::FeatureOutcome;
using shared::SimilarChildren;

class ConTree {
public:
    // max_error: common::none for no bound. Checks nothing: the caller runs
    // algorithms::validate first. The generator is keyed from entropy.
    ConTree(std::uint64_t min_sup, std::uint64_t max_depth, double max_time, std::uint64_t max_error,
            SplitSelection split_selection, std::uint64_t max_gap, bool sort_by_heuristic, bool fast_d2);

    // The same search with its generator keyed from `seed`.
    [[nodiscard]] ConTree with_random_state(std::uint64_t seed) &&;

    // Runs the search from `root`; afterwards statistics, solution and status
    // hold the result. Only trees whose error lies below max_error are
    // searched; when there is none, the solution is the root leaf.
    void fit(const data::view::DataView& root);

    // Solves one node under the bound ub: its record improves in place and in
    // the cache. The node is feasible when its final error is at most ub.
    void expand_node_with_view(const data::view::DataView& view, const SearchParams& params, caching::Entry& node,
                               std::uint64_t index, bool is_new, std::uint64_t ub);

    // The threshold loop of one feature for split selection "first":
    // candidates one at a time, by Gini order when the views carry it, else
    // in ascending order.
    // `similar` as for evaluate_pair.
    FeatureOutcome expand_on_feature_gini_priority(const data::view::DataView& view, std::uint64_t feature,
                                                   std::uint64_t index, const SearchParams& params,
                                                   caching::Entry& node, std::uint64_t ub,
                                                   SimilarChildren* similar = nullptr);

    // The entry of a child row set at `depth`, filled as a leaf when new:
    // (index, is_new, a copy of the entry).
    std::tuple<std::uint64_t, bool, caching::Entry> cache_child(const data::view::DataView& view,
                                                                std::uint64_t depth);

    // What the shared pair evaluation and interval search call: the
    // children are made at once, and a dive past the stack segment in use
    // goes on on a further one. True when the search has stopped early,
    // which cuts the child's expansion short.
    std::tuple<std::uint64_t, bool, caching::Entry> cache_child(data::view::ChildViews& children, int side,
                                                                std::uint64_t parent, std::uint64_t depth) {
        return shared::cache_child_entry(cache, children, side, parent, depth, root_depth_);
    }
    bool expand_child(data::view::ChildViews& children, int side, const SearchParams& params, caching::Entry& node,
                      std::uint64_t index, bool is_new, std::uint64_t ub) {
        data::view::DataView& view = children.view(side);
        if ((is_new || !node.searched) && node.error != 0 && view.size() > 1) {
            folding_.before_child(children, side, params.depth);
        }
        const shared::FoldingPath::Expanding expanding(folding_, view);
        platform::call_deeper(shared::level_room_bytes, shared::segment_bytes,
                              [&] { expand_node_with_view(view, params, node, index, is_new, ub); }, stop_);
        return stopped_early_;
    }
    [[nodiscard]] const data::view::RowPositions* row_positions() const { return nullptr; }
    // A clock test; once it finds the time up (or the stop check asks to
    // stop), the search is marked stopped early.
    bool time_is_up();

    // Polled with every clock test until set back to nullptr; borrowed.
    void set_stop_check(platform::StopCheck* stop) { stop_ = stop; }

    caching::Cache cache;
    platform::Instant start;
    ConTreeStatistics statistics{};
    platform::ChaCha12 generator;
    tree::Tree solution;
    SearchParams params;
    ConTreeStatus status = ConTreeStatus::Optimal;

private:
    void expand_features(const data::view::DataView& view, const SearchParams& params, caching::Entry& node,
                         std::uint64_t index, std::uint64_t ub);

    // The root's remaining depth: min(max_depth, rows + 1), which changes no
    // result (a node of k rows never needs more than k - 1 levels, and the
    // depth-2 and depth-0 cases are never reached above one row) while
    // bounding every depth the search stores.
    std::uint64_t root_depth_ = 0;
    // Words the live records of similar children may still take (16 MiB).
    static constexpr std::uint64_t similar_words = std::uint64_t{1} << 21;
    std::uint64_t similar_budget_ = similar_words;
    // Set by the clock test that found the time up or the stop check
    // asking to stop (Ctrl-C); the status is then "time_limit".
    bool stopped_early_ = false;
    platform::StopCheck* stop_ = nullptr;
    shared::FoldingPath folding_;
};

}  // namespace contree::algorithms::continuous_tree
