// The interval search over one feature's candidate splits, shared by ConTree
// and the later passes of ConTree-LDS. A first-in, first-out queue of
// candidate ranges starts with every candidate that leaves min_sup rows on
// both sides; each popped range is pruned or shrunk against the bound in
// force, one candidate of it is evaluated, and the pruner strikes out the
// neighbours that cannot do better before the two remaining parts are
// queued, right part first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>
#include <optional>
#include <span>

#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"
#include "contree/algorithms/search_params.hpp"
#include "contree/algorithms/shared/candidate_range.hpp"
#include "contree/algorithms/shared/pair_evaluation.hpp"
#include "contree/algorithms/shared/select_point.hpp"
#include "contree/algorithms/shared/threshold.hpp"
#include "contree/caching/entry.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::shared {

enum class FeatureEnd : std::uint8_t {
    Finished,  // every candidate was evaluated or pruned
    Zero,      // an improvement reached error 0
    TimeUp,    // the clock stopped the search before an interval
};

struct FeatureOutcome {
    FeatureEnd end = FeatureEnd::Finished;
    bool cut = false;  // a child's search was cut (only ConTree-LDS acts on it)
};

// `Search` as for evaluate_pair, plus time_is_up() (a clock test) and its
// `generator`. `ub` is the node's bound; the node record improves in place.
// `similar` as for evaluate_pair.
template <class Search>
FeatureOutcome interval_search(Search& search, const data::view::DataView& view, std::uint64_t feature,
                               const SearchParams& params, caching::Entry& node, std::uint64_t index,
                               std::uint64_t ub, SimilarChildren* similar = nullptr) {
    using interval_pruner::Bound;
    FeatureOutcome outcome;
    std::span<const std::uint64_t> s = view.split_indices[feature];
    const CandidateRange range = candidate_range(s, view.size(), params.min_sup);
    if (range.empty()) {
        return outcome;
    }
    const std::uint64_t ub_feature = std::min(node.error, ub);
    const std::uint64_t ub_pair = common::saturating_add(ub_feature, 1);
    interval_pruner::IntervalsPruner pruner(s, params.pruner_offset(), params.min_sup < 2);
    // First in, first out: popped entries stay behind `head`.
    std::vector<Bound> queue;
    queue.reserve(8);
    queue.push_back(Bound{std::nullopt, std::nullopt, range.lo, range.hi_end - 1});
    for (std::size_t head = 0; head < queue.size(); ++head) {
        Bound bound = queue[head];
        if (search.time_is_up()) {
            outcome.end = FeatureEnd::TimeUp;
            return outcome;
        }
        const std::uint64_t b = std::min(node.error, ub_feature);
        if (pruner.subinterval_pruning(bound, b)) {
            continue;
        }
        pruner.interval_shrinking(bound, b);
        if (bound.lo > bound.hi) {
            continue;
        }
        const std::uint64_t t = shared::select_point(params.split_selection, search.generator, bound.lo, bound.hi);
        const std::uint64_t maxdist = std::max(s[t] - s[bound.lo], s[bound.hi] - s[t]);
        const double threshold = shared::cut_threshold(view, feature, s[t]);
        const PairResult pair = evaluate_pair(search, view, feature, s[t], threshold, params, node, index,
                                              std::min(node.error, ub_pair), maxdist, similar);
        // The pair may have folded and rebuilt the view.
        s = view.split_indices[feature];
        pruner.rebind(s);
        if (pair.skipped) {
            continue;
        }
        outcome.cut = outcome.cut || pair.cut;
        if (pair.improved && node.error == 0) {
            outcome.end = FeatureEnd::Zero;
            return outcome;
        }
        pruner.add_result(t, pair.pruner_left(), pair.pruner_right());
        if (bound.lo == bound.hi) {
            continue;
        }
        const std::uint64_t excess = common::saturating_sub(pair.total(), std::min(node.error, ub_feature));
        const auto [right_start, left_end] = pruner.neighbourhood_pruning(excess, bound.lo, bound.hi, t);
        if (right_start <= bound.hi) {
            queue.push_back(Bound{t, bound.right, right_start, bound.hi});
        }
        if (left_end > bound.lo) {
            queue.push_back(Bound{bound.left, t, bound.lo, left_end - 1});
        }
    }
    return outcome;
}

}  // namespace contree::algorithms::shared
