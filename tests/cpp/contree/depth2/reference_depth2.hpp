// The depth-2 solver written plainly, step by step as the algorithm reads:
// a rank array over the dataset's rows per root candidate, one sweep of the
// whole value order per second-level feature with both sides' state, and
// the skip and done rules as they stand. The fast solver must give the same
// tree, record and counters as this one on every input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "contree/algorithms/depth2/subtree_leaf_scores.hpp"
#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"
#include "contree/algorithms/shared/statistics.hpp"
#include "contree/algorithms/shared/threshold.hpp"
#include "contree/caching/entry.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/tree/tree.hpp"

namespace contree_test::reference {

using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::depth2::SubtreeLeafScores;
using contree::algorithms::interval_pruner::Bound;
using contree::algorithms::interval_pruner::IntervalsPruner;
using contree::caching::Entry;
using contree::data::view::DataView;
using contree::tree::Tree;

// A side as the point-by-point sweep walks it: the scores the fast solver
// keeps as well, and the walk's own state within one sweep.
struct ReferenceSide : SubtreeLeafScores {
    explicit ReferenceSide(SubtreeLeafScores scores) : SubtreeLeafScores(std::move(scores)) {}

    void start_sweep() {
        std::fill(below_counts.begin(), below_counts.end(), 0);
        last_rank.reset();
        done = false;
        skip = 0;
        below_count = 0;
        last_value = 0.0;
    }

    // Rank (in the swept feature) and value of the last point added.
    std::optional<std::uint64_t> last_rank;
    double last_value = 0.0;
    // Coming points of this side that cannot give a better split.
    std::uint64_t skip = 0;
    std::uint64_t below_count = 0;
    // No further point of this side can improve it in the current sweep.
    bool done = false;
};

inline void sweep(const DataView& view, std::uint64_t g, const std::vector<std::uint64_t>& rank_of_row,
                  std::uint64_t split_rank, ReferenceSide& left, ReferenceSide& right) {
    for (ReferenceSide* s : {&left, &right}) {
        s->start_sweep();
    }
    const std::uint64_t n = view.size();
    for (std::uint64_t k = 0; k < n; ++k) {
        const auto& p = view.point(g, k);
        ReferenceSide& s = rank_of_row[p.index] < split_rank ? left : right;
        if (!s.done) {
            const std::uint64_t old = s.skip;
            s.skip = old == 0 ? 0 : old - 1;
            if (old <= 1 && !(s.last_rank && *s.last_rank == p.unique_value_index)) {
                std::int64_t a = -1;
                std::int64_t b = -1;
                std::uint64_t ia = 0;
                std::uint64_t ib = 0;
                for (std::uint64_t c = 0; c < s.total_counts.size(); ++c) {
                    const auto lower = static_cast<std::int64_t>(s.below_counts[c]);
                    const auto upper = static_cast<std::int64_t>(s.total_counts[c] - s.below_counts[c]);
                    if (lower > a) {
                        a = lower;
                        ia = c;
                    }
                    if (upper > b) {
                        b = upper;
                        ib = c;
                    }
                }
                const std::int64_t score = a + b;
                const std::uint64_t above = s.size - s.below_count;
                const bool valid = s.below_count >= s.min_sup && above >= s.min_sup;
                if (valid && score >= 1 && score > static_cast<std::int64_t>(s.best_score)) {
                    s.best_score = static_cast<std::uint64_t>(score);
                    s.best_feature = g;
                    s.threshold = contree::algorithms::shared::split_threshold(s.last_value, p.value);
                    s.left_label = ia;
                    s.right_label = ib;
                    s.left_error = s.below_count - static_cast<std::uint64_t>(a);
                    s.right_error = above - static_cast<std::uint64_t>(b);
                } else {
                    s.skip = score > static_cast<std::int64_t>(s.best_score)
                                 ? 0
                                 : static_cast<std::uint64_t>(static_cast<std::int64_t>(s.best_score) - score);
                }
                // A pure upper part ends the side only after a cut that met
                // min_sup, or one that could not have won.
                const bool pure = b == static_cast<std::int64_t>(above) &&
                                  (valid || score <= static_cast<std::int64_t>(s.best_score));
                s.done = pure || s.skip >= above;
            }
            ++s.below_count;
            ++s.below_counts[p.class_index()];
            s.last_value = p.value;
            s.last_rank = p.unique_value_index;
        }
        const bool both_done = left.done && right.done;
        const bool both_skip = left.skip >= left.size - left.below_count && right.skip >= right.size - right.below_count;
        if (both_done || both_skip) {
            break;
        }
    }
}

// Turns a side's best result into a one-level tree. Sweeps record a cut only when it beats the
// best score, so a score still equal to the leaf's means no cut helped and the side stays a leaf.
inline Tree side_tree(const SubtreeLeafScores& s) {
    Tree t = Tree::empty_tree(1);
    t.nodes[0].error = s.size - s.best_score;
    if (s.best_score == s.leaf_score) {
        t.nodes[0].label = s.leaf_label;
        t.nodes[0].left = 0;
        t.nodes[0].right = 0;
        return t;
    }
    t.nodes[0].feature = s.best_feature;
    t.nodes[0].threshold = s.threshold;
    t.nodes[1].label = *s.left_label;
    t.nodes[1].error = s.left_error;
    t.nodes[2].label = *s.right_label;
    t.nodes[2].error = s.right_error;
    return t;
}

inline Tree fit(const DataView& view, std::uint64_t min_sup, std::uint64_t max_gap, Entry& record, std::uint64_t ub,
                ConTreeStatistics& statistics) {
    const std::uint64_t n = view.size();
    const std::uint64_t features = view.n_features();
    const std::uint64_t classes = view.label_counts.size();
    const std::uint64_t m = std::max<std::uint64_t>(min_sup, 1);
    Tree result = Tree::empty_tree(2);
    result.nodes[0].label = record.label;
    result.nodes[0].error = record.error;
    for (std::uint64_t f = 0; f < features; ++f) {
        const std::uint64_t bound = std::min(record.error, ub);
        const auto s = view.split_indices[f];
        if (s.empty() || n < 2 * m) {
            continue;
        }
        std::uint64_t lo = 0;
        std::uint64_t hi_end = 0;
        for (const std::uint64_t v : s) {
            lo += v < m;
            hi_end += n - v >= m;
        }
        if (lo >= hi_end) {
            continue;
        }
        IntervalsPruner pruner(s, max_gap, min_sup < 2);
        std::deque<Bound> queue{Bound{std::nullopt, std::nullopt, lo, hi_end - 1}};
        bool solved = false;
        while (!queue.empty() && !solved) {
            Bound b = queue.front();
            queue.pop_front();
            const std::uint64_t limit = std::min(record.error, bound);
            if (pruner.subinterval_pruning(b, limit)) {
                continue;
            }
            pruner.interval_shrinking(b, limit);
            if (b.lo > b.hi) {
                continue;
            }
            const std::uint64_t t = (b.lo + b.hi) >> 1;
            const std::uint64_t cut = s[t];
            const double threshold = contree::algorithms::shared::cut_threshold(view, f, cut);

            std::vector<std::uint64_t> rank_of_row(view.n_rows, 0);
            for (std::uint64_t k = 0; k < n; ++k) {
                rank_of_row[view.point(f, k).index] = view.point(f, k).unique_value_index;
            }
            const std::uint64_t split_rank = view.point(f, cut).unique_value_index;
            ReferenceSide left(SubtreeLeafScores::make(cut, classes, min_sup));
            ReferenceSide right(SubtreeLeafScores::make(n - cut, classes, min_sup));
            for (std::uint64_t k = 0; k < n; ++k) {
                ++(k < cut ? left : right).total_counts[view.point(f, k).class_index()];
            }
            left.set_leaf();
            right.set_leaf();
            for (std::uint64_t g = 0; g < features; ++g) {
                if (g != 0 && left.best_score + right.best_score == n) {
                    break;
                }
                sweep(view, g, rank_of_row, split_rank, left, right);
            }
            ++statistics.specialized_solver_calls;
            const std::uint64_t e_left = left.size - left.best_score;
            const std::uint64_t e_right = right.size - right.best_score;
            if (e_left + e_right < record.error) {
                record.error = e_left + e_right;
                record.feature = f;
                record.threshold = threshold;
                result.nodes[0].feature = f;
                result.nodes[0].threshold = threshold;
                result.nodes[0].error = record.error;
                result.update_subtree(1, side_tree(left), 0);
                result.update_subtree(4, side_tree(right), 0);
                if (record.error == 0) {
                    solved = true;
                    break;
                }
            }
            pruner.add_result(t, e_left, e_right);
            if (b.lo != b.hi) {
                const std::uint64_t total = e_left + e_right;
                const std::uint64_t in_force = std::min(record.error, bound);
                const std::uint64_t excess = total > in_force ? total - in_force : 0;
                const auto [right_start, left_end] = pruner.neighbourhood_pruning(excess, b.lo, b.hi, t);
                if (right_start <= b.hi) {
                    queue.push_back(Bound{t, b.right, right_start, b.hi});
                }
                if (left_end > b.lo) {
                    queue.push_back(Bound{b.left, t, b.lo, left_end - 1});
                }
            }
        }
        if (solved || record.error <= max_gap) {
            break;
        }
    }
    result.normalize_from(0);
    return result;
}

}  // namespace contree_test::reference
