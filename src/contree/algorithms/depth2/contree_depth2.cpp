// The depth-2 solver. Rows are told apart by a local id (their rank among
// the node's rows, read off the node's bitset), so every buffer is sized to
// the node, not to the dataset. For a root feature f, `where` maps a local
// id to its entry in f's value order; a row goes left at candidate t exactly
// when that entry is below S[t], so rows are assigned by the sort order and
// never by comparing values with the threshold again.
#include "contree/algorithms/depth2/contree_depth2.hpp"

#include <algorithm>
#include <bit>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "contree/algorithms/depth2/subtree_leaf_scores.hpp"
#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"
#include "contree/algorithms/shared/threshold.hpp"
#include "contree/common/saturating.hpp"
#include "platform/invariant.hpp"

namespace contree::algorithms::depth2 {

namespace {

using data::DataPoint;
using data::view::DataView;
using interval_pruner::Bound;
using interval_pruner::IntervalsPruner;
using tree::Tree;

struct SweepPoint {
    std::uint64_t root_entry;  // entry in the root feature's value order
    std::uint64_t rank;        // unique_value_index in the swept feature
    std::uint64_t label;       // class index
};

// A point of one side, in the swept feature's value order; its value is
// read from the view (at `entry`) only when a cut beats the best.
struct SidePoint {
    std::uint64_t rank;
    std::uint64_t label;
    std::uint64_t entry;  // entry in the swept feature's value order
};

struct Workspace {
    std::uint64_t n = 0;
    std::uint64_t features = 0;
    std::uint64_t classes = 0;
    // local_of[g * n + k]: local id of the point at entry k of feature g.
    std::vector<std::uint64_t> local_of;
    // where[id]: entry of local id `id` in the root feature's value order.
    std::vector<std::uint64_t> where;
    // points[g * n + k]: what a sweep of feature g reads of its k-th point,
    // laid out in sweep order for the current root feature.
    std::vector<SweepPoint> points;
    // The current sweep's points of the left side, then those of the right.
    std::vector<SidePoint> side_points;
    SubtreeLeafScores left;
    SubtreeLeafScores right;
};

void build_local_ids(const DataView& view, Workspace& w) {
    const std::vector<std::uint64_t>& words = view.instances.words;
    std::vector<std::uint64_t> before(words.size());
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        before[i] = running;
        running += static_cast<std::uint64_t>(std::popcount(words[i]));
    }
    platform::require(running == w.n, "the view's rows and bitset disagree");
    w.local_of.resize(w.features * w.n);
    for (std::uint64_t g = 0; g < w.features; ++g) {
        const std::span<const std::uint64_t> positions = view.positions[g];
        const std::vector<DataPoint>& points = view.dataset->feature_data[g];
        std::uint64_t* out = w.local_of.data() + g * w.n;
        for (std::uint64_t k = 0; k < w.n; ++k) {
            const std::uint64_t row = points[positions[k]].index;
            const std::uint64_t word = row / 64;
            const std::uint64_t below = words[word] & ((std::uint64_t{1} << (row % 64)) - 1);
            out[k] = before[word] + static_cast<std::uint64_t>(std::popcount(below));
        }
    }
}

// Lays out the sweep points of every feature for root feature f.
void prepare_sweeps(const DataView& view, Workspace& w, std::uint64_t f) {
    const std::uint64_t* root_local = w.local_of.data() + f * w.n;
    for (std::uint64_t k = 0; k < w.n; ++k) {
        w.where[root_local[k]] = k;
    }
    w.points.resize(w.features * w.n);
    for (std::uint64_t g = 0; g < w.features; ++g) {
        const std::span<const std::uint64_t> positions = view.positions[g];
        const DataPoint* points = view.dataset->feature_data[g].data();
        const std::uint64_t* local = w.local_of.data() + g * w.n;
        SweepPoint* out = w.points.data() + g * w.n;
        for (std::uint64_t k = 0; k < w.n; ++k) {
            const DataPoint& p = points[positions[k]];
            const std::uint64_t label = p.class_index();
            platform::require(label < w.classes, "class outside the label counts");
            out[k] = SweepPoint{w.where[local[k]], p.unique_value_index, label};
        }
    }
}

// The sweep of one side over its points in the swept feature's order. The
// hot state lives in locals: the count stores would otherwise force the
// compiler to reload every field after each point. Classes is the number
// of classes when known at compile time (two, the common case, unrolls the
// class loop), 0 otherwise.
template <std::uint64_t Classes>
void sweep_side(SubtreeLeafScores& s, const DataView& view, std::uint64_t g, const SidePoint* points) {
    s.start_sweep();
    const std::uint64_t size = s.size;
    const std::uint64_t min_sup = s.min_sup;
    const std::uint64_t classes = Classes != 0 ? Classes : s.total_counts.size();
    std::uint64_t* below = s.below_counts.data();
    const std::uint64_t* total = s.total_counts.data();
    std::int64_t best = static_cast<std::int64_t>(s.best_score);
    std::uint64_t skip = 0;
    std::uint64_t below_count = 0;
    bool done = false;
    std::uint64_t last_entry = 0;
    // Ranks are below the row count, so the largest value means "none yet".
    std::uint64_t last_rank = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t i = 0; i < size; ++i) {
        const SidePoint& p = points[i];
        const std::uint64_t old = skip;
        skip = old == 0 ? 0 : old - 1;
        if (old <= 1 && p.rank != last_rank) {
            // The cut just below p: the best part below and above (first
            // class of the largest count; -1 without classes).
            std::int64_t a = -1;
            std::int64_t b = -1;
            std::uint64_t ia = 0;
            std::uint64_t ib = 0;
            for (std::uint64_t c = 0; c < classes; ++c) {
                const auto lower = static_cast<std::int64_t>(below[c]);
                const auto upper = static_cast<std::int64_t>(total[c] - below[c]);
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
            const std::uint64_t above = size - below_count;
            const bool valid = below_count >= min_sup && above >= min_sup;
            const bool better = valid && score >= 1 && score > best;
            // Once the upper part is pure, moving the cut up cannot raise
            // the score; that ends the sweep only if this cut counted (it
            // met min_sup) or could not have won anyway.
            const bool pure_above = b == static_cast<std::int64_t>(above) && (valid || score <= best);
            if (better) {
                best = score;
                s.best_feature = g;
                s.threshold = shared::split_threshold(view.point(g, last_entry).value, view.point(g, p.entry).value);
                s.left_label = ia;
                s.right_label = ib;
                s.left_error = below_count - static_cast<std::uint64_t>(a);
                s.right_error = above - static_cast<std::uint64_t>(b);
            } else {
                skip = score > best ? 0 : static_cast<std::uint64_t>(best - score);
            }
            done = pure_above || skip >= above;
        }
        ++below_count;
        ++below[p.label];
        last_entry = p.entry;
        last_rank = p.rank;
        // Done, or a skip that covers the remaining points: each point moved
        // changes a cut's score by at most 1, so nothing later can win.
        if (done || skip >= size - below_count) {
            break;
        }
    }
    s.best_score = static_cast<std::uint64_t>(best);
    s.skip = skip;
    s.below_count = below_count;
    s.done = done;
    if (below_count != 0) {
        s.last_value = view.point(g, last_entry).value;
        s.last_rank = last_rank;
    }
}

// One pass over feature g's value order for both sides of the root cut
// after `cut` entries of the root feature: the points are split into the
// two sides (in order, without branching on the side), then each side is
// swept on its own.
void sweep(const DataView& view, Workspace& w, std::uint64_t g, std::uint64_t cut) {
    const SweepPoint* points = w.points.data() + g * w.n;
    SidePoint* out[2] = {w.side_points.data(), w.side_points.data() + cut};
    for (std::uint64_t k = 0; k < w.n; ++k) {
        const SweepPoint& p = points[k];
        const std::size_t side = p.root_entry < cut ? 0 : 1;
        *out[side]++ = SidePoint{p.rank, p.label, k};
    }
    if (w.classes == 2) {
        sweep_side<2>(w.left, view, g, w.side_points.data());
        sweep_side<2>(w.right, view, g, w.side_points.data() + cut);
    } else {
        sweep_side<0>(w.left, view, g, w.side_points.data());
        sweep_side<0>(w.right, view, g, w.side_points.data() + cut);
    }
}

Tree side_tree(const SubtreeLeafScores& s) {
    Tree t = Tree::empty_tree(1);
    t.nodes[0].error = s.error();
    if (!s.improved()) {
        t.nodes[0].label = s.leaf_label;
        t.nodes[0].left = 0;
        t.nodes[0].right = 0;
        return t;
    }
    if (!s.left_label || !s.right_label) {
        platform::broken_invariant("the labels are set whenever the score beats the leaf");
    }
    t.nodes[0].feature = s.best_feature;
    t.nodes[0].threshold = s.threshold;
    t.nodes[1].label = *s.left_label;
    t.nodes[1].error = s.left_error;
    t.nodes[2].label = *s.right_label;
    t.nodes[2].error = s.right_error;
    return t;
}

// Solves both sides of root candidate t of feature f (S[t] rows left) and
// returns their errors.
std::pair<std::uint64_t, std::uint64_t> evaluate_root_candidate(const DataView& view, Workspace& w, std::uint64_t f,
                                                                std::uint64_t cut) {
    w.left.reset(cut);
    w.right.reset(w.n - cut);
    // Count the smaller side; the other is the node's counts minus it.
    const SweepPoint* points = w.points.data() + f * w.n;
    const bool left_smaller = 2 * cut < w.n;
    SubtreeLeafScores& counted = left_smaller ? w.left : w.right;
    SubtreeLeafScores& derived = left_smaller ? w.right : w.left;
    const std::uint64_t from = left_smaller ? 0 : cut;
    const std::uint64_t to = left_smaller ? cut : w.n;
    for (std::uint64_t k = from; k < to; ++k) {
        ++counted.total_counts[points[k].label];
    }
    for (std::uint64_t c = 0; c < w.classes; ++c) {
        derived.total_counts[c] = view.label_counts[c] - counted.total_counts[c];
    }
    w.left.set_leaf();
    w.right.set_leaf();
    for (std::uint64_t g = 0; g < w.features; ++g) {
        if (g != 0 && w.left.best_score + w.right.best_score == w.n) {
            break;
        }
        sweep(view, w, g, cut);
    }
    return {w.left.error(), w.right.error()};
}

}  // namespace

Tree ConTreeDepth2::fit(const DataView& view, std::uint64_t min_sup, std::uint64_t max_gap, caching::Entry& record,
                        std::uint64_t ub, continuous_tree::ConTreeStatistics& statistics) {
    Workspace w;
    w.n = view.size();
    w.features = view.n_features();
    w.classes = view.label_counts.size();
    w.left = SubtreeLeafScores::make(0, w.classes, min_sup);
    w.right = SubtreeLeafScores::make(0, w.classes, min_sup);
    const std::uint64_t m = w.left.min_sup;

    // The root starts as the record's leaf; it gets a split only with a
    // threshold, when a tree beats the record.
    Tree result = Tree::empty_tree(2);
    result.nodes[0].label = record.label;
    result.nodes[0].error = record.error;

    bool locals_built = false;
    bool solved = false;  // a tree of error 0 ends the search at once
    for (std::uint64_t f = 0; f < w.features && !solved; ++f) {
        const std::uint64_t bound = std::min(record.error, ub);
        const std::span<const std::uint64_t> s = view.split_indices[f];
        if (s.empty() || w.n / 2 < m) {
            continue;
        }
        const auto lo = static_cast<std::uint64_t>(std::lower_bound(s.begin(), s.end(), m) - s.begin());
        // Candidates with n - S[i] >= m: S[i] <= n - m.
        const auto hi_end = static_cast<std::uint64_t>(std::upper_bound(s.begin(), s.end(), w.n - m) - s.begin());
        if (lo >= hi_end) {
            continue;
        }
        if (!locals_built) {
            build_local_ids(view, w);
            w.where.resize(w.n);
            w.side_points.resize(w.n);
            locals_built = true;
        }
        prepare_sweeps(view, w, f);

        IntervalsPruner pruner(s, max_gap, min_sup < 2);
        std::deque<Bound> queue{Bound{std::nullopt, std::nullopt, lo, hi_end - 1}};
        while (!queue.empty()) {
            Bound b = queue.front();
            queue.pop_front();
            const std::uint64_t limit = std::min(record.error, bound);
            if (pruner.subinterval_pruning(b, limit)) {
                continue;
            }
            pruner.interval_shrinking(b, limit);
            if (b.empty()) {
                continue;
            }
            const std::uint64_t t = (b.lo + b.hi) >> 1;
            const double threshold = shared::cut_threshold(view, f, s[t]);
            const auto [left_error, right_error] = evaluate_root_candidate(view, w, f, s[t]);
            ++statistics.specialized_solver_calls;
            const std::uint64_t total = common::saturating_add(left_error, right_error);
            if (total < record.error) {
                record.error = total;
                record.feature = f;
                record.threshold = threshold;
                result.nodes[0].feature = f;
                result.nodes[0].threshold = threshold;
                result.nodes[0].error = total;
                result.update_subtree(1, side_tree(w.left), 0);
                result.update_subtree(4, side_tree(w.right), 0);
                if (record.error == 0) {
                    solved = true;
                    break;
                }
            }
            pruner.add_result(t, left_error, right_error);
            if (b.lo != b.hi) {
                const std::uint64_t excess = common::saturating_sub(total, std::min(record.error, bound));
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

}  // namespace contree::algorithms::depth2
