// The passes of ConTree-LDS: the first pass's set-up, the node expansion
// with its reuse of earlier passes' records, the budgeted feature loop and
// the threshold-limited evaluation. The interval search of the later passes
// and the pair evaluation are ConTree's.
#include "contree/algorithms/contree_lds/contree_lds.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "contree/algorithms/contree_lds/discrepancy_cap.hpp"
#include "contree/algorithms/shared/child_entry.hpp"
#include "contree/algorithms/shared/depth_two_node.hpp"
#include "contree/algorithms/shared/elapsed_time.hpp"
#include "contree/algorithms/shared/leaf.hpp"
#include "contree/algorithms/shared/node_ends.hpp"
#include "contree/algorithms/shared/pair_evaluation.hpp"
#include "contree/algorithms/shared/recursion_stack.hpp"
#include "contree/algorithms/shared/root_bound.hpp"
#include "contree/algorithms/shared/threshold.hpp"
#include "contree/algorithms/shared/visited_candidates.hpp"
#include "contree/common/budget_schedule/diagonal.hpp"
#include "contree/common/budget_schedule/square.hpp"
#include "contree/common/saturating.hpp"
#include "platform/deep_call.hpp"

namespace contree::algorithms::contree_lds {

using caching::Entry;
using caching::LdsRecord;
using common::none;
using common::budget_schedule::BudgetScheduleKind;
using shared::FeatureEnd;
using shared::PairResult;
using data::view::DataView;

// The cache made here is a placeholder: start_search replaces it once the root's row count fixes
// the depth, and it also restarts the clock, so time between construction and the first pass is
// not charged to the search.
ConTreeLds::ConTreeLds(std::uint64_t min_sup, std::uint64_t max_depth, std::uint64_t max_error,
                       SplitSelection split_selection, std::uint64_t max_gap, double max_time,
                       bool sort_by_heuristic, bool fast_d2)
    : cache(1),
      start(platform::now()),
      params(SearchParams::root(min_sup, max_depth, max_time, max_error, split_selection, max_gap,
                                sort_by_heuristic, fast_d2)) {}

// Callable on an rvalue only: the schedule is a unique_ptr, so the object can be moved out but not
// copied.
ConTreeLds ConTreeLds::with_random_state(std::uint64_t seed) && {
    generator = platform::ChaCha12::from_seed(seed);
    return std::move(*this);
}

// Reaching max_time exactly counts as up. The stop check is polled only while time is left.
bool ConTreeLds::time_is_up() const {
    return params.max_time <= shared::elapsed_time(start) || (stop_ != nullptr && stop_->stop_requested());
}

void ConTreeLds::start_search(const DataView& root) {
    const std::uint64_t n = root.size();
    root_depth_ = shared::effective_depth(params.depth, n);
    cache = caching::Cache(common::saturating_add(root_depth_, 1));
    if (root.dataset != nullptr) {
        row_positions_ = data::view::RowPositions(*root.dataset);
    }
    const std::uint64_t features = root.dataset == nullptr ? 0 : root.dataset->n_features();
    const std::uint64_t general_levels =
        params.fast_d2 && root_depth_ >= 2 ? root_depth_ - 2 : root_depth_;
    discrepancy_cap = std::min(discrepancy_cap, discrepancy_cap_for(features, root_depth_, general_levels));
    std::uint64_t most_candidates = 0;
    for (std::uint64_t f = 0; f < root.split_indices.size(); ++f) {
        most_candidates = std::max<std::uint64_t>(most_candidates, root.split_indices[f].size());
    }
    if (budget_schedule == BudgetScheduleKind::Square) {
        schedule = std::make_unique<common::budget_schedule::Square>(
            discrepancy_cap, most_candidates, params.split_selection == SplitSelection::First);
    } else {
        schedule = std::make_unique<common::budget_schedule::Diagonal>(discrepancy_cap, most_candidates);
    }
    const auto first = schedule->first();
    params.feature_budget = first.a;
    threshold_budget = common::saturating_add(first.b, 1);

    cache.arena.push_back(Entry{});
    statistics.n_samples = n;
    statistics.n_features = features;
    const shared::Leaf leaf = shared::leaf_of(root.label_counts);
    root_leaf_error_ = leaf.error;
    root_leaf_label_ = leaf.label;
    params.max_gap = shared::effective_gap(params.max_gap, params.max_error, leaf.error);
    Entry& entry = cache.arena[0];
    entry.error = leaf.error;
    entry.label = leaf.label;
    entry.lower_bound = 0;
    entry.feasible = true;
    start = platform::now();
}

bool ConTreeLds::partial_fit(const DataView& root) {
    ++params.pass;
    if (params.pass == 1) {
        start_search(root);
    }
    if (cache.entry(0).searched) {
        return true;
    }
    // Every pass is bounded by max_error as ConTree bounds its root, so that
    // both searches agree on it.
    const std::uint64_t before = cache.entry(0).error;
    const std::uint64_t ub = shared::root_bound(params.max_error, before);
    flags = {};
    SearchParams root_params = params;
    root_params.depth = root_depth_;
    root_params.discrepancy_used = 0;
    Entry record = cache.entry(0);
    bool cut = false;
    platform::call_with_stack(shared::first_segment_bytes(root_depth_, root.size(), params.min_sup), [&] {
        cut = expand_node_with_view(root, root_params, record, 0, true, ub);
        refresh_solution_errors();
    }, stop_);
    Entry& root_entry = cache.entry(0);
    if (!shared::below_max_error(root_entry.error, params.max_error)) {
        // Nothing below max_error so far: the root leaf stands, with its own
        // error; the records of the pass stay for the next one.
        root_entry.feature = none;
        root_entry.threshold = std::numeric_limits<double>::infinity();
        root_entry.tree.reset();
        root_entry.left = root_entry.right = 0;
        root_entry.error = root_leaf_error_;
        root_entry.label = root_leaf_label_;
    }
    flags.improved = root_entry.error < before;
    const auto next = schedule->next(flags);
    const bool time_left = !time_is_up();
    bool finished = true;
    if (!cut) {
        // A gap lets nodes stop short of their optimum: such a pass proves
        // only the bound.
        status = params.max_gap != 0 ? ConTreeStatus::ErrorBoundReached : ConTreeStatus::Optimal;
        root_entry.searched = true;
    } else if (next.has_value() && time_left) {
        // Another pass follows; until one proves it, the tree is not optimal.
        status = ConTreeStatus::BudgetExhausted;
        finished = false;
    } else {
        status = time_left ? ConTreeStatus::BudgetExhausted : ConTreeStatus::TimeLimit;
    }
    if (next.has_value()) {
        params.feature_budget = next->a;
        threshold_budget = common::saturating_add(next->b, 1);
    }
    statistics.error = root_entry.error;
    statistics.cache_size = cache.arena.size();
    statistics.duration = shared::elapsed_time(start);
    return finished;
}

bool ConTreeLds::expand_node_with_view(const DataView& view, const SearchParams& params, Entry& node,
                                       std::uint64_t index, bool is_new, std::uint64_t ub) {
    platform::require(view.n_features() > 0, "a view without features");
    if (const auto answer = answer_without_view(view.size(), params, node, index, is_new, ub)) {
        return *answer;
    }
    return expand_with_view(view, params, node, index, ub);
}

bool ConTreeLds::expand_child(data::view::ChildViews& children, int side, const SearchParams& params, Entry& node,
                              std::uint64_t index, bool is_new, std::uint64_t ub) {
    // The child's rows are routed only when its record does not answer.
    if (const auto answer = answer_without_view(children.size(side), params, node, index, is_new, ub)) {
        return *answer;
    }
    DataView& view = children.view(side);
    platform::require(view.n_features() > 0, "a view without features");
    folding_.before_child(children, side, params.depth);
    const shared::FoldingPath::Expanding expanding(folding_, view);
    bool cut = false;
    platform::call_deeper(shared::level_room_bytes, shared::segment_bytes,
                          [&] { cut = expand_with_view(view, params, node, index, ub); }, stop_);
    return cut;
}

std::optional<bool> ConTreeLds::answer_without_view(std::uint64_t n, const SearchParams& params, Entry& node,
                                                    std::uint64_t index, bool is_new, std::uint64_t ub) {
    if (node.error == 0 || n == 0) {
        Entry& entry = cache.entry(index);
        entry.lower_bound = entry.error;
        entry.feasible = entry.searched = true;
        node = entry;
        return false;
    }
    const std::uint64_t remaining = common::saturating_sub(params.feature_budget, params.discrepancy_used);
    const std::uint64_t limit = threshold_limited() ? threshold_budget : none;
    if (!is_new) {
        if (node.searched) {
            ++statistics.cache_hits;
            return false;
        }
        if (const caching::OptionalLds& kept = cache.lds(index); kept.has_value()) {
            const LdsRecord record = *kept;
            if (!record.cut && node.lower_bound >= ub) {
                ++statistics.cache_hits;
                return false;
            }
            if (limit <= record.threshold_budget && remaining <= record.feature_budget &&
                (ub <= record.bound || node.feasible)) {
                ++statistics.cache_hits;
                return record.cut;
            }
        }
    }
    if (params.depth == 0) {
        shared::settle_leaf(cache, node, index);
        return false;
    }
    if (n == 1 || node.error <= params.max_gap) {
        return false;
    }
    return std::nullopt;
}

bool ConTreeLds::expand_with_view(const DataView& view, const SearchParams& params, Entry& node, std::uint64_t index,
                                  std::uint64_t ub) {
    const std::uint64_t remaining = common::saturating_sub(params.feature_budget, params.discrepancy_used);
    const std::uint64_t limit = threshold_limited() ? threshold_budget : none;
    if (params.depth == 2 && params.fast_d2) {
        // Under the node's bound, as ConTree solves it: unbounded, every
        // depth-2 node of every pass would be solved without pruning, an
        // order of magnitude over ConTree. A result that misses the bound
        // keeps a record of it, so that no later pass re-solves it under a
        // bound as tight (nothing below that bound exists).
        if (shared::solve_depth_two(*this, view, params, node, index, ub)) {
            return true;
        }
        if (!node.searched) {
            cache.set_lds(index, LdsRecord{remaining, limit, ub, false});
        }
        return false;
    }
    return expand_features(view, params, node, index, ub, remaining, limit);
}

bool ConTreeLds::expand_features(const DataView& view, const SearchParams& params, Entry& node,
                                 std::uint64_t index, std::uint64_t ub, std::uint64_t remaining,
                                 std::uint64_t limit) {
    const auto& order = view.heuristics.order;
    const std::uint64_t features = std::min<std::uint64_t>(order.size(), view.dataset->n_features());
    bool cut_node = false;
    for (std::uint64_t k = 0; k < features; ++k) {
        if (k + params.discrepancy_used > params.feature_budget) {
            // A cut only when some feature left over could split here: a
            // node without candidates is complete whatever the budget.
            for (std::uint64_t rest = k; rest < features; ++rest) {
                const auto range =
                    shared::candidate_range(view.split_indices[order[rest].second], view.size(), params.min_sup);
                if (!range.empty()) {
                    flags.feature_budget_cut = true;
                    cut_node = true;
                    break;
                }
            }
            break;
        }
        const std::uint64_t feature = order[k].second;
        SearchParams child_params = params;
        child_params.discrepancy_used = k + params.discrepancy_used;
        const std::uint64_t bound = std::min(node.error, ub);
        bool cut_feature = false;
        if (threshold_limited()) {
            cut_feature = threshold_limited_evaluation(view, feature, child_params, node, index, bound);
        } else if (!feature_settled(index, feature, node.error, ub)) {
            const auto outcome = shared::interval_search(*this, view, feature, child_params, node, index, bound);
            cut_feature = outcome.cut || outcome.end == FeatureEnd::TimeUp;
            if (outcome.end == FeatureEnd::Finished && !cut_feature) {
                settle_feature(index, feature, std::min(node.error, bound));
            }
        }
        if (node.error == 0) {
            shared::settle_zero_error(cache, node, index);
            return false;
        }
        cut_node = cut_node || cut_feature;
        if (time_is_up()) {
            return true;
        }
    }
    node.lower_bound = std::min(node.error, ub);
    node.feasible = node.error <= ub;
    node.searched = node.feasible && !cut_node;
    cache.set_lds(index, LdsRecord{remaining, limit, ub, cut_node});
    Entry& entry = cache.entry(index);
    entry.lower_bound = node.lower_bound;
    entry.feasible = node.feasible;
    entry.searched = node.searched;
    return cut_node;
}

// A feature whose interval search no budget and no clock cut holds no
// split below min(error after it, bound it ran under): every candidate was
// evaluated on complete children or struck out by bounds on them. A later
// pass, under a bound no looser and an error no higher, cannot find one
// there either, so it does not re-open the feature (whose shrunk intervals
// would pick new midpoints and new children). A gap lets the pruner strike
// out candidates below that floor, so the floor is kept only without one.
bool ConTreeLds::feature_settled(std::uint64_t index, std::uint64_t feature, std::uint64_t error,
                                 std::uint64_t ub) const {
    const auto found = settled_features_.find(FeatureKey{index, feature});
    if (found == settled_features_.end()) {
        return false;
    }
    // The search records splits of totals below the error and up to the bound.
    return std::min(error, common::saturating_add(ub, 1)) <= found->second;
}

void ConTreeLds::settle_feature(std::uint64_t index, std::uint64_t feature, std::uint64_t floor) {
    if (params.max_gap == 0) {
        settled_features_[FeatureKey{index, feature}] = floor;
    }
}

bool ConTreeLds::threshold_limited_evaluation(const DataView& view, std::uint64_t feature,
                                              const SearchParams& params, Entry& node, std::uint64_t index,
                                              std::uint64_t bound) {
    const std::span<const std::uint64_t> s = view.split_indices[feature];
    if (s.empty()) {
        return false;
    }
    const std::uint64_t size = s.size();
    interval_pruner::IntervalsPruner pruner(s, params.pruner_offset(), params.min_sup < 2);
    shared::VisitedCandidates visited(size);
    const bool by_gini = params.sort_by_heuristic;
    const std::uint64_t count = by_gini ? view.heuristics.per_feature[feature].size() : size;
    const std::uint64_t limit_p = std::min(threshold_budget, size) - 1;
    bool cut = false;
    for (std::uint64_t p = 0;; ++p) {
        if (p >= count) {
            if (threshold_budget < size) {
                flags.threshold_budget_cut = true;
                cut = true;
            }
            break;
        }
        if ((p != 0 && params.pass == 1) || p > limit_p) {
            flags.threshold_budget_cut = true;
            cut = true;
            break;
        }
        if (time_is_up()) {
            cut = true;
            break;
        }
        // Taken anew for every candidate: a pair may fold and rebuild the view.
        const std::uint64_t t = by_gini ? view.heuristics.per_feature[feature][p] : p;
        if (visited.visited(t)) {
            continue;
        }
        cut = evaluate_split_gini_priority(view, feature, t, params, node, index, bound, pruner, visited) || cut;
        if (node.error == 0) {
            return false;
        }
    }
    return cut;
}

bool ConTreeLds::evaluate_split_gini_priority(const DataView& view, std::uint64_t feature, std::uint64_t t,
                                              const SearchParams& params, Entry& node, std::uint64_t index,
                                              std::uint64_t bound, interval_pruner::IntervalsPruner& pruner,
                                              shared::VisitedCandidates& visited) {
    const std::span<const std::uint64_t> s = view.split_indices[feature];
    const std::uint64_t size = s.size();
    const std::uint64_t best = node.error;
    const shared::UnvisitedNeighbours around = visited.neighbours(t);
    const double threshold = shared::cut_threshold(view, feature, s[t]);
    const std::uint64_t maxdist = std::max(s[t] - s[0], s[size - 1] - s[t]);
    const std::uint64_t ub1 = std::min(common::saturating_add(bound, 1), best);
    const PairResult pair =
        shared::evaluate_pair(*this, view, feature, s[t], threshold, params, node, index, ub1, maxdist);
    // The pair may have folded and rebuilt the view: `s` is stale from here.
    pruner.rebind(view.split_indices[feature]);
    if (pair.skipped) {
        visited.mark(t, t + 1);
        return false;
    }
    if (pair.improved && node.error == 0) {
        return false;
    }
    pruner.add_result(t, pair.pruner_left(), pair.pruner_right());
    visited.mark(t, t + 1);
    const std::uint64_t excess = common::saturating_sub(pair.total(), std::min(bound, node.error));
    const auto [right_start, left_end] = pruner.neighbourhood_pruning(excess, around.lo, around.hi, t);
    visited.mark_struck_out(around, t, left_end, right_start);
    return pair.cut;
}

void ConTreeLds::refresh_solution_errors() {
    // A node reused through its record keeps the error it had when its
    // children were last evaluated from it, while a child may have improved
    // since through another parent. The tree read out of the cache must
    // report each node's real error, so the path of best splits from the
    // root is summed again, children before parents.
    std::vector<std::pair<std::uint64_t, bool>> stack;
    // The flag tells whether a node's children have been handled, which gives a post-order walk
    // without recursion.
    stack.emplace_back(0, false);
    while (!stack.empty()) {
        const auto [index, children_done] = stack.back();
        stack.pop_back();
        const Entry& entry = cache.entry(index);
        // Leaves and nodes holding a depth-2 tree have no child entries to sum, so their error
        // stands.
        const bool split = !entry.tree.has_value() && !entry.trivial && entry.feature != none &&
                           entry.left != 0 && entry.right != 0;
        if (!split) {
            continue;
        }
        if (!children_done) {
            // Pushed below its children, the node comes up again only after both are refreshed.
            stack.emplace_back(index, true);
            stack.emplace_back(entry.right, false);
            stack.emplace_back(entry.left, false);
            continue;
        }
        const std::uint64_t sum =
            common::saturating_add(cache.entry(entry.left).error, cache.entry(entry.right).error);
        Entry& parent = cache.entry(index);
        // Errors are only lowered: a parent at 9 with children at 3 and 4 becomes 7. The lower
        // bound follows so that it does not exceed the error.
        if (sum < parent.error) {
            parent.error = sum;
            parent.lower_bound = std::min(parent.lower_bound, sum);
        }
    }
}

}  // namespace contree::algorithms::contree_lds
