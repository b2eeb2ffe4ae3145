// The evaluation of one candidate split, shared by ConTree and ConTree-LDS:
// both children are solved (the larger first, the left one on equal sizes)
// under bounds derived from the best pair so far, and the node takes the
// pair when both children met their bounds and the total beats its error.
// The second child is always solved, so that the pruner learns its value
// even when the first already failed.
//
// What the pruner learns of a child is a lower bound of its optimal error:
// its error when it met its bound, which is then optimal, or else the bound
// it missed. A complete search under bound U without a gap strikes out only
// candidates that cannot reach below U, so finding nothing at most U proves
// the optimum is at least U. That holds for either child, and a child whose
// record holds a larger proven bound (its lower_bound, from an earlier
// complete search) passes that on instead. Under a gap (anywhere in the
// search: a cached entry may have been solved under another node's share)
// or a budget cut a missed bound proves nothing, so the left child's is then
// not passed on. (A search the clock stopped returns at its next clock test,
// before its pruner strikes out anything more.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "contree/algorithms/search_params.hpp"
#include "contree/algorithms/shared/similar_children.hpp"
#include "contree/caching/entry.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/view/child_views.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::shared {

struct PairResult {
    // A side would hold fewer than min_sup rows: nothing was evaluated.
    bool skipped = false;
    // The children's bounds from similar children already reach the bound:
    // neither was searched, and the values are those lower bounds.
    bool bounded = false;
    bool improved = false;
    // Each child's value: its error when it met its bound, else that bound.
    std::uint64_t left_value = 0;
    std::uint64_t right_value = 0;
    bool left_feasible = false;
    // The left child missed its bound in a complete search without a gap:
    // left_value is a lower bound of its optimum.
    bool left_bound_proven = false;
    // A budget, the clock or a stop request cut a child's search.
    bool cut = false;

    // What the interval pruner records: the left value when feasible or a
    // proven lower bound (a bound of 0 says nothing, and 0 would read as a
    // zero-error side), the right one always.
    [[nodiscard]] std::optional<std::uint64_t> pruner_left() const {
        if (left_feasible || (left_bound_proven && left_value > 0)) {
            return left_value;
        }
        return std::nullopt;
    }
    // The right value: always, but a bound of 0 that no search gave would
    // read as a zero-error side.
    [[nodiscard]] std::optional<std::uint64_t> pruner_right() const {
        if (bounded && right_value == 0) {
            return std::nullopt;
        }
        return right_value;
    }
    [[nodiscard]] std::uint64_t total() const { return common::saturating_add(left_value, right_value); }
};

// `Search` gives cache_child(children, side, parent entry, depth) -> (index,
// is_new, entry copy), expand_child(children, side, params, entry, index,
// is_new, ub) -> cut, row_positions() (null when its children are made at once), its
// `statistics` and `cache`. A child's expansion may fold `view`
// (folding_path.hpp); it is whole again when this returns, but its lists
// are new: spans taken from it before must be taken again. `params` are
// the node's, as its children inherit them (ConTree-LDS sets their
// discrepancy before the call). `split_at` is
// the number of the node's rows that go left (S[t]). `similar`, when given,
// holds the node's children solved so far (only in an exact search with
// min_sup at most 1): a pair whose children it already bounds at ub1 or more
// is not searched (it could neither improve the node nor meet ub1), and
// every searched child with an exact or proven value joins it.
template <class Search>
PairResult evaluate_pair(Search& search, const data::view::DataView& view, std::uint64_t feature,
                         std::uint64_t split_at, double threshold, const SearchParams& params,
                         caching::Entry& node, std::uint64_t index, std::uint64_t ub1, std::uint64_t maxdist,
                         SimilarChildren* similar = nullptr) {
    PairResult result;
    const std::uint64_t n = view.size();
    const std::uint64_t n_left = split_at;
    const std::uint64_t n_right = n - split_at;
    if (n_left < params.min_sup || n_right < params.min_sup) {
        result.skipped = true;
        return result;
    }
    // Made only if a child's search needs them.
    data::view::ChildViews children(view, feature, split_at, search.row_positions());
    const bool right_first = n_right > n_left;
    const int first_side = right_first ? 1 : 0;

    if (similar != nullptr) {
        // These read the children's rows, so the children are made here.
        const std::uint64_t bound_left = similar->lower_bound(children.view(0).instances, ub1);
        const std::uint64_t bound_right = similar->lower_bound(children.view(1).instances, ub1);
        if (common::saturating_add(bound_left, bound_right) >= ub1) {
            result.bounded = true;
            result.left_value = bound_left;
            result.right_value = bound_right;
            result.left_bound_proven = true;
            return result;
        }
    }
    const SearchParams child_params = params.child();
    ++search.statistics.general_solver_calls;
    auto [index1, new1, record1] = search.cache_child(children, first_side, index, child_params.depth);
    const bool cut1 = search.expand_child(children, first_side, child_params, record1, index1, new1, ub1);
    const bool feasible1 = record1.error <= ub1;
    const std::uint64_t value1 = feasible1 ? record1.error : ub1;

    const std::uint64_t ub2 = common::saturating_add(ub1 - value1, maxdist);
    const bool exact = search.params.max_gap == 0;
    ++search.statistics.general_solver_calls;
    auto [index2, new2, record2] = search.cache_child(children, 1 - first_side, index, child_params.depth);
    const bool cut2 = search.expand_child(children, 1 - first_side, child_params, record2, index2, new2, ub2);
    const bool feasible2 = record2.error <= ub2;
    const std::uint64_t value2 = feasible2 ? record2.error : ub2;
    // The children's searches may have folded the node's view; the caller
    // reads it again (and must take its lists anew: they moved).
    children.restore_parent();

    result.cut = cut1 || cut2;
    // What the pruner learns: a missed bound, or the child's larger proven
    // lower bound.
    const std::uint64_t learnt1 = feasible1 || !exact || cut1 ? value1 : std::max(value1, record1.lower_bound);
    const std::uint64_t learnt2 = feasible2 || !exact || cut2 ? value2 : std::max(value2, record2.lower_bound);
    if (similar != nullptr) {
        if (feasible1 || !cut1) {
            similar->add(children.view(first_side).instances, learnt1);
        }
        if (feasible2 || !cut2) {
            similar->add(children.view(1 - first_side).instances, learnt2);
        }
    }
    result.left_value = right_first ? learnt2 : learnt1;
    result.right_value = right_first ? learnt1 : learnt2;
    result.left_feasible = right_first ? feasible2 : feasible1;
    result.left_bound_proven = exact && !(right_first ? cut2 : cut1);
    const bool right_feasible = right_first ? feasible1 : feasible2;
    if (result.left_feasible && right_feasible && result.left_value + result.right_value < node.error) {
        node.error = result.left_value + result.right_value;
        node.feature = feature;
        node.threshold = threshold;
        node.left = right_first ? index2 : index1;
        node.right = right_first ? index1 : index2;
        node.searched = node.error == 0;
        search.cache.entry(index) = node;
        result.improved = true;
    }
    return result;
}

}  // namespace contree::algorithms::shared
