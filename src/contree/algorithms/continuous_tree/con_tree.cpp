// The ConTree search: the root set-up and read-out of fit, the node
// expansion with its early exits, the feature loop and the "first" threshold
// loop. The interval search and the pair evaluation are shared with
// ConTree-LDS.
#include "contree/algorithms/continuous_tree/con_tree.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "contree/algorithms/shared/child_entry.hpp"
#include "contree/algorithms/shared/depth_two_node.hpp"
#include "contree/algorithms/shared/elapsed_time.hpp"
#include "contree/algorithms/shared/leaf.hpp"
#include "contree/algorithms/shared/node_ends.hpp"
#include "contree/algorithms/shared/recursion_stack.hpp"
#include "contree/algorithms/shared/root_bound.hpp"
#include "contree/algorithms/shared/solution_tree.hpp"
#include "contree/algorithms/shared/visited_candidates.hpp"
#include "contree/common/saturating.hpp"
#include "platform/deep_call.hpp"

namespace contree::algorithms::continuous_tree {

using caching::Entry;
using common::none;
using data::view::DataView;

// Solves a tree by recursion over cached row sets. fit places the root at arena index 0 and calls
// expand_node_with_view, which settles simple nodes at once, hands suitable ones to the depth-2
// solver and sends the rest through expand_features. Each feature loop evaluates pairs of
// children, which come back through expand_child to expand_node_with_view. A node lives twice, as
// the caller's record and as the cache entry at its index, and both must be updated before
// returning. The time test is shared by all levels and leaves a mark from which fit derives the
// status.
ConTree::ConTree(std::uint64_t min_sup, std::uint64_t max_depth, double max_time, std::uint64_t max_error,
                 SplitSelection split_selection, std::uint64_t max_gap, bool sort_by_heuristic, bool fast_d2)
    : cache(1),
      start(platform::now()),
      params(SearchParams::root(min_sup, max_depth, max_time, max_error, split_selection, max_gap,
                                sort_by_heuristic, fast_d2)) {}

// Callable only on an expiring object: the generator is replaced in place and the whole search is
// moved out, so the source must not be used afterwards.
ConTree ConTree::with_random_state(std::uint64_t seed) && {
    generator = platform::ChaCha12::from_seed(seed);
    return std::move(*this);
}

bool ConTree::time_is_up() {
    if (shared::elapsed_time(start) >= params.max_time || (stop_ != nullptr && stop_->stop_requested())) {
        stopped_early_ = true;
        return true;
    }
    return false;
}

void ConTree::fit(const DataView& root) {
    const std::uint64_t n = root.size();
    root_depth_ = shared::effective_depth(params.depth, n);
    cache = caching::Cache(common::saturating_add(root_depth_, 1));
    similar_budget_ = similar_words;
    cache.arena.push_back(Entry{});
    statistics.n_features = root.dataset == nullptr ? 0 : root.dataset->n_features();
    statistics.n_samples = root.n_rows;

    const shared::Leaf leaf = shared::leaf_of(root.label_counts);
    cache.arena[0].error = leaf.error;
    cache.arena[0].label = leaf.label;
    const std::uint64_t max_error = params.max_error;
    params.max_error = std::min(max_error, leaf.error);
    params.max_gap = shared::effective_gap(params.max_gap, max_error, leaf.error);
    const std::uint64_t ub = shared::root_bound(max_error, leaf.error);

    Entry record = cache.arena[0];
    SearchParams root_params = params;
    root_params.depth = root_depth_;
    stopped_early_ = false;
    start = platform::now();
    platform::call_with_stack(shared::first_segment_bytes(root_depth_, n, params.min_sup), [&] {
        expand_node_with_view(root, root_params, record, 0, true, ub);
        if (!shared::below_max_error(record.error, max_error)) {
            // No tree below max_error: the root leaf, whose error shows it.
            Entry leaf_entry;
            leaf_entry.error = leaf.error;
            leaf_entry.label = leaf.label;
            cache.arena[0] = leaf_entry;
            record = leaf_entry;
        }
        statistics.error = record.error;
        statistics.cache_size = cache.arena.size();
        statistics.duration = shared::elapsed_time(start);
        solution = shared::build_solution_tree(cache);
    }, stop_);
    // Only a clock test that stopped the search (time up or a stop request)
    // makes the status "time_limit". A gap lets nodes stop short of their optimum, so a
    // search with a gap claims only the bound: at most max_gap above it.
    if (stopped_early_) {
        status = ConTreeStatus::TimeLimit;
    } else if (params.max_gap != 0) {
        status = ConTreeStatus::ErrorBoundReached;
    } else {
        status = ConTreeStatus::Optimal;
    }
}

std::tuple<std::uint64_t, bool, Entry> ConTree::cache_child(const DataView& view, std::uint64_t depth) {
    return shared::cache_child_entry(cache, view, depth, root_depth_);
}

void ConTree::expand_node_with_view(const DataView& view, const SearchParams& params, Entry& node,
                                    std::uint64_t index, bool is_new, std::uint64_t ub) {
    platform::require(view.n_features() > 0, "a view without features");
    const std::uint64_t n = view.size();
    if (node.error == 0 || n == 0) {
        Entry& entry = cache.entry(index);
        entry.lower_bound = entry.error;
        entry.feasible = true;
        // An entry that reached 0 through a split keeps it: only a row set
        // without split is a leaf by construction.
        entry.trivial = entry.feature == none;
        entry.searched = true;
        node = entry;
        return;
    }
    if (!is_new && node.searched) {
        ++statistics.cache_hits;
        return;
    }
    // Without a gap in the search, lower_bound is only written by a complete
    // search, with what it proved (one that missed bound U proved the
    // optimum at least U). A node whose record proves it at least ub cannot
    // meet ub now: searched again it would miss it again, so the record
    // answers. Under a gap a missed bound proves less, and the node searches.
    if (!is_new && this->params.max_gap == 0 && node.lower_bound >= ub && node.error > ub) {
        ++statistics.cache_hits;
        return;
    }
    if (params.depth == 0) {
        shared::settle_leaf(cache, node, index);
        node = cache.entry(index);
        return;
    }
    if (node.error <= params.max_gap || n == 1) {
        node.lower_bound = node.error;
        node.feasible = node.searched = true;
        Entry& entry = cache.entry(index);
        entry.lower_bound = node.error;
        entry.feasible = entry.searched = true;
        return;
    }
    if (params.depth == 2 && params.fast_d2) {
        // A cut solve has marked the search stopped through its clock test.
        (void)shared::solve_depth_two(*this, view, params, node, index, ub);
        return;
    }
    expand_features(view, params, node, index, ub);
}

void ConTree::expand_features(const DataView& view, const SearchParams& params, Entry& node, std::uint64_t index,
                              std::uint64_t ub) {
    const auto& order = view.heuristics.order;
    const std::uint64_t features = std::min<std::uint64_t>(order.size(), view.dataset->n_features());
    const bool first = params.split_selection == SplitSelection::First;
    // The children's results bound their similar siblings only in an exact
    // search whose splits need one row per side (similar_children.hpp); a
    // node whose children are leaves has nothing to save.
    std::optional<SimilarChildren> similar;
    if (this->params.max_gap == 0 && params.min_sup < 2 && params.depth >= 2) {
        similar.emplace(view.instances, similar_budget_);
    }
    SimilarChildren* const children = similar ? &*similar : nullptr;
    for (std::uint64_t k = 0; k < features; ++k) {
        const std::uint64_t feature = order[k].second;
        FeatureOutcome outcome;
        if (first) {
            outcome = expand_on_feature_gini_priority(view, feature, index, params, node, std::min(node.error, ub),
                                                      children);
        } else {
            outcome = shared::interval_search(*this, view, feature, params, node, index, ub, children);
            if (outcome.end == shared::FeatureEnd::Finished) {
                cache.entry(index).searched = true;
            }
        }
        if (node.error == 0) {
            shared::settle_zero_error(cache, node, index);
            return;
        }
        if (outcome.end == shared::FeatureEnd::TimeUp || time_is_up()) {
            return;
        }
    }
    node.lower_bound = std::min(node.error, ub);
    node.feasible = node.searched = node.error <= ub;
    Entry& entry = cache.entry(index);
    entry.lower_bound = node.lower_bound;
    entry.feasible = node.feasible;
    entry.searched = node.searched;
}

FeatureOutcome ConTree::expand_on_feature_gini_priority(const DataView& view, std::uint64_t feature,
                                                        std::uint64_t index, const SearchParams& params,
                                                        Entry& node, std::uint64_t ub, SimilarChildren* similar) {
    FeatureOutcome outcome;
    std::span<const std::uint64_t> s = view.split_indices[feature];
    if (s.empty()) {
        return outcome;
    }
    const std::uint64_t size = s.size();
    interval_pruner::IntervalsPruner pruner(s, params.pruner_offset(), params.min_sup < 2);
    shared::VisitedCandidates visited(size);
    // By Gini when the views carry the order; otherwise ascending, as the
    // first pass of ConTree-LDS takes them.
    const bool by_gini = params.sort_by_heuristic;
    const std::uint64_t count = by_gini ? view.heuristics.per_feature[feature].size() : size;
    if (count == 0) {
        cache.entry(index).searched = true;
        return outcome;
    }
    const std::uint64_t ub_pair = common::saturating_add(ub, 1);
    for (std::uint64_t p = 0; p < count; ++p) {
        if (time_is_up()) {
            outcome.end = shared::FeatureEnd::TimeUp;
            return outcome;
        }
        // Taken anew for every candidate: a pair may fold and rebuild the view.
        const std::uint64_t j = by_gini ? view.heuristics.per_feature[feature][p] : p;
        if (visited.visited(j)) {
            continue;
        }
        const shared::UnvisitedNeighbours around = visited.neighbours(j);
        const double threshold = shared::cut_threshold(view, feature, s[j]);
        const std::uint64_t maxdist = std::max(s[j] - s[0], s[size - 1] - s[j]);
        const shared::PairResult pair = shared::evaluate_pair(*this, view, feature, s[j], threshold, params, node,
                                                              index, std::min(node.error, ub_pair), maxdist, similar);
        s = view.split_indices[feature];
        pruner.rebind(s);
        if (pair.skipped) {
            visited.mark(j, j + 1);
            continue;
        }
        pruner.add_result(j, pair.pruner_left(), pair.pruner_right());
        const std::uint64_t excess = common::saturating_sub(pair.total(), std::min(node.error, ub));
        const auto [right_start, left_end] = pruner.neighbourhood_pruning(excess, 0, size - 1, j);
        visited.mark_struck_out(around, j, left_end, right_start);
        if (node.error == 0) {
            cache.entry(index).searched = true;
            outcome.end = shared::FeatureEnd::Zero;
            return outcome;
        }
    }
    cache.entry(index).searched = true;
    return outcome;
}

}  // namespace contree::algorithms::continuous_tree
