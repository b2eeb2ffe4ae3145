// The depth-2 solver: the root candidates are searched feature by feature
// with the interval pruner; each evaluated candidate gets both sides' best
// errors from the sweeps over the node's packed points (compact_node.hpp:
// two_class_sweep.hpp, plane_sweep.hpp or side_sweeps.hpp, by the number of
// classes), and only a candidate that improves the node has its
// side trees worked out in full (side_split.hpp). The packed buffers belong
// to the thread and are reused from solve to solve.
#include "contree/algorithms/depth2/contree_depth2.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "contree/algorithms/depth2/compact_node.hpp"
#include "contree/algorithms/depth2/pace.hpp"
#include "contree/algorithms/depth2/side_split.hpp"
#include "contree/algorithms/depth2/side_sweeps.hpp"
#include "contree/algorithms/depth2/subtree_leaf_scores.hpp"
#include "contree/algorithms/depth2/two_class_sweep.hpp"
#include "contree/algorithms/interval_pruner/intervals_pruner.hpp"
#include "contree/algorithms/shared/candidate_range.hpp"
#include "contree/algorithms/shared/threshold.hpp"
#include "contree/common/saturating.hpp"
#include "platform/invariant.hpp"

namespace contree::algorithms::depth2 {

namespace {

using data::view::DataView;
using interval_pruner::Bound;
using interval_pruner::IntervalsPruner;
using tree::Tree;

// Turns one side's scores into a tree of its own. A side that no split improved keeps only node 0,
// marked as a leaf by setting both child indices to 0; otherwise nodes 1 and 2 are the two leaves.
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

// The largest count and the lowest class holding it (0, 0 without rows).
template <class Count>
std::pair<std::uint64_t, std::uint64_t> leaf_of(const Count* counts, std::uint64_t classes) {
    std::uint64_t score = 0;
    std::uint64_t label = 0;
    // The comparison is strict, so the first of several tied classes stays: counts 3, 5, 5 give a
    // score of 5 and class 1.
    for (std::uint64_t c = 0; c < classes; ++c) {
        if (counts[c] > score) {
            score = counts[c];
            label = c;
        }
    }
    return {score, label};
}

template <class Key, class Tag>
class Solver {
public:
    Solver(const DataView& view, CompactNode<Key, Tag>& node, std::uint64_t min_sup)
        : view_(view), node_(node), min_sup_(min_sup), m_(std::max<std::uint64_t>(min_sup, 1)) {
        const std::uint64_t classes = view.label_counts.size();
        // One allocation of three blocks of `classes` counts: left totals, right totals and
        // scratch for the sweeps.
        counts_.assign(3 * classes, 0);
    }

    // The node's buffers may still hold the thread's previous node, so the first call packs this
    // view into them. Later calls only change the root order.
    void set_root(std::uint64_t f) {
        if (!built_) {
            node_.build(view_);
            built_ = true;
        }
        node_.set_root(f);
        f_ = f;
    }

    // Both sides' best errors at the cut after `cut` entries of the root
    // feature; the side totals and the features that reached each side's
    // best stay for side_trees.
    std::pair<std::uint64_t, std::uint64_t> side_errors(std::uint64_t cut) {
        const std::uint64_t n = node_.n;
        const std::uint64_t classes = node_.classes;
        Key* total_left = counts_.data();
        Key* total_right = counts_.data() + classes;
        if (node_.planar) {
            node_.set_cut(cut);
            plane_totals(cut, total_left);
            for (std::uint64_t c = 0; c < classes; ++c) {
                total_right[c] = static_cast<Key>(view_.label_counts[c] - total_left[c]);
            }
        } else {
            // Count the smaller side; the other is the node's counts minus it.
            const bool left_smaller = 2 * cut < n;
            Key* counted = left_smaller ? total_left : total_right;
            Key* derived = left_smaller ? total_right : total_left;
            std::fill(counted, counted + classes, Key{0});
            for (std::uint64_t k = left_smaller ? 0 : cut; k < (left_smaller ? cut : n); ++k) {
                ++counted[node_.label(f_, k)];
            }
            for (std::uint64_t c = 0; c < classes; ++c) {
                derived[c] = static_cast<Key>(view_.label_counts[c] - counted[c]);
            }
        }
        const std::uint64_t size_left = cut;
        const std::uint64_t size_right = n - cut;
        auto best_left = static_cast<std::int64_t>(leaf_of(total_left, classes).first);
        auto best_right = static_cast<std::int64_t>(leaf_of(total_right, classes).first);
        best_feature_left_ = none;
        best_feature_right_ = none;
        const auto whole = static_cast<std::int64_t>(n);
        for (std::uint64_t g = 0; g < node_.features; ++g) {
            if (g != 0 && best_left + best_right == whole) {
                break;
            }
            std::int64_t new_left = best_left;
            std::int64_t new_right = best_right;
            node_.use(g);
            bool swept = false;
            if constexpr (sizeof(Key) == 4) {
                if (node_.two_class) {
                    const auto cut32 = static_cast<std::uint32_t>(cut);
                    const auto m32 = static_cast<std::uint32_t>(m_);
                    const auto left32 = static_cast<std::uint32_t>(size_left);
                    const auto right32 = static_cast<std::uint32_t>(size_right);
                    const std::uint64_t at = g * node_.stride;
                    const sweeps::Extremes e =
                        node_.narrow ? sweeps::two_class_extremes(node_.narrow_words.data() + at,
                                                                  node_.narrow_total.data() + at, node_.stride, cut32,
                                                                  m32, left32, right32)
                                     : sweeps::two_class_extremes(node_.keys_of(g), node_.stride, cut32, m32, left32,
                                                                  right32);
                    new_left = sweeps::two_class_best(best_left, total_left[0], total_left[1], e.high_left, e.low_left);
                    new_right =
                        sweeps::two_class_best(best_right, total_right[0], total_right[1], e.high_right, e.low_right);
                    swept = true;
                }
            }
            if (!swept) {
                const bool sweep_left = best_left < static_cast<std::int64_t>(size_left) && size_left >= 2 * m_;
                const bool sweep_right = best_right < static_cast<std::int64_t>(size_right) && size_right >= 2 * m_;
                if (!sweep_left && !sweep_right) {
                    continue;
                }
                if (node_.planar) {
                    sweep_planes(g, cut, sweep_left, sweep_right, new_left, new_right);
                } else {
                    sweep_tags(g, cut, sweep_left, sweep_right, new_left, new_right);
                }
            }
            if (new_left > best_left) {
                best_left = new_left;
                best_feature_left_ = g;
            }
            if (new_right > best_right) {
                best_right = new_right;
                best_feature_right_ = g;
            }
        }
        return {size_left - static_cast<std::uint64_t>(best_left), size_right - static_cast<std::uint64_t>(best_right)};
    }

    // The side trees of the cut side_errors looked at last.
    std::pair<Tree, Tree> side_trees(std::uint64_t cut) const {
        const std::uint64_t classes = node_.classes;
        // The totals and best features left by side_errors are the input. A side whose best
        // feature is `none` skips the scan and stays the leaf set by set_leaf.
        SubtreeLeafScores left = SubtreeLeafScores::make(cut, classes, min_sup_);
        SubtreeLeafScores right = SubtreeLeafScores::make(node_.n - cut, classes, min_sup_);
        for (std::uint64_t c = 0; c < classes; ++c) {
            left.total_counts[c] = counts_[c];
            right.total_counts[c] = counts_[classes + c];
        }
        left.set_leaf();
        right.set_leaf();
        if (best_feature_left_ != none) {
            find_side_split(view_, node_, best_feature_left_, cut, true, left);
        }
        if (best_feature_right_ != none) {
            find_side_split(view_, node_, best_feature_right_, cut, false, right);
        }
        return {side_tree(left), side_tree(right)};
    }

private:
    // Feature g's best scores of the sides asked for (raising new_left and
    // new_right) over the bit planes, or over the tags split into the sides.
    void sweep_planes(std::uint64_t g, std::uint64_t cut, bool sweep_left, bool sweep_right, std::int64_t& new_left,
                      std::int64_t& new_right) {
        const std::uint64_t classes = node_.classes;
        const std::uint64_t* left_mask = node_.left_mask_of(g);
        const std::uint64_t* right_mask = node_.right_mask_of(g);
        const std::uint64_t* planes = node_.planes_of(g);
        const std::uint64_t* change = node_.change_of(g);
        const Key* total_left = counts_.data();
        const Key* total_right = counts_.data() + classes;
        if (sweep_left) {
            new_left = sweeps::best_from_planes(left_mask, planes, change, node_.words, cut, m_, total_left, classes,
                                                new_left);
        }
        if (sweep_right) {
            new_right = sweeps::best_from_planes(right_mask, planes, change, node_.words, node_.n - cut, m_,
                                                 total_right, classes, new_right);
        }
    }

    void sweep_tags(std::uint64_t g, std::uint64_t cut, bool sweep_left, bool sweep_right, std::int64_t& new_left,
                    std::int64_t& new_right) {
        const std::uint64_t classes = node_.classes;
        const Key* total_left = counts_.data();
        const Key* total_right = counts_.data() + classes;
        Key* below = counts_.data() + 2 * classes;
        const Tag* left = node_.tags_of(g);
        const Tag* right = left + cut;
        if (g != f_) {
            split_sides(g, cut);
            left = node_.left.data();
            right = node_.right.data();
        }
        if (sweep_left) {
            new_left = best_any(left, cut, total_left, below, new_left);
        }
        if (sweep_right) {
            new_right = best_any(right, node_.n - cut, total_right, below, new_right);
        }
    }

    // The left side's class totals from the root feature's planes: the
    // points of its first `cut` entries.
    void plane_totals(std::uint64_t cut, Key* total_left) const {
        const std::uint64_t classes = node_.classes;
        const std::uint64_t* planes = node_.planes_of(f_);
        std::fill(total_left, total_left + classes, Key{0});
        const std::uint64_t full = cut / 64;
        for (std::uint64_t w = 0; w < full; ++w) {
            for (std::uint64_t c = 0; c < classes; ++c) {
                total_left[c] = static_cast<Key>(total_left[c] + std::popcount(planes[w * classes + c]));
            }
        }
        if (cut % 64 != 0) {
            const std::uint64_t part = sweeps::bits_below(static_cast<unsigned>(cut % 64));
            for (std::uint64_t c = 0; c < classes; ++c) {
                total_left[c] = static_cast<Key>(total_left[c] + std::popcount(planes[full * classes + c] & part));
            }
        }
    }

    std::int64_t best_any(const Tag* tags, std::uint64_t size, const Key* total, Key* below, std::int64_t best) const {
        return sweeps::best_any_class(tags, size, m_, node_.shift, total, below, node_.classes, best);
    }

    void split_sides(std::uint64_t g, std::uint64_t cut) {
#if defined(__SSE4_1__)
        if constexpr (sizeof(Key) == 4 && sizeof(Tag) == 4) {
            // The packed comparison is signed. Keys are entries below n, so they stay non-negative
            // only while n is below 2^31; a single-class node with 32-bit keys may be larger.
            if (node_.n < (std::uint64_t{1} << 31)) {
                sweeps::split_sides_packed(node_.keys_of(g), node_.tags_of(g), node_.n,
                                           static_cast<std::uint32_t>(cut), node_.left.data(), node_.right.data());
                return;
            }
        }
#endif
        sweeps::split_sides(node_.keys_of(g), node_.tags_of(g), node_.n, static_cast<Key>(cut), node_.left.data(),
                            node_.right.data());
    }

    static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    const DataView& view_;
    CompactNode<Key, Tag>& node_;
    std::uint64_t min_sup_;
    std::uint64_t m_;
    std::uint64_t f_ = 0;
    bool built_ = false;
    // The first second-level feature that reached each side's best score.
    std::uint64_t best_feature_left_ = none;
    std::uint64_t best_feature_right_ = none;
    // The two sides' class totals, then the sweeps' running counts.
    std::vector<Key> counts_;
};

// The node's packed points, one set of buffers per thread and layout.
template <class Key, class Tag>
CompactNode<Key, Tag>& thread_node() {
    // Each layout has its own buffers. A second solve of the same layout on this thread would
    // overwrite the first one's node, so the two must not overlap.
    thread_local CompactNode<Key, Tag> node;
    return node;
}

template <class Key, class Tag>
Tree solve(const DataView& view, std::uint64_t min_sup, std::uint64_t max_gap, caching::Entry& record,
           std::uint64_t ub, shared::ConTreeStatistics& statistics, platform::StopCheck* clock_test) {
    CompactNode<Key, Tag>& node = thread_node<Key, Tag>();
    Solver<Key, Tag> solver(view, node, min_sup);
    const std::uint64_t n = view.size();
    const std::uint64_t features = view.n_features();
    // A candidate sweeps every feature once at most; the pack reads every
    // point of every feature once.
    Pace pace(clock_test);
    const std::uint64_t candidate_units = Pace::sweep_units(n * features, view.label_counts.size());

    // The root starts as the record's leaf; it gets a split only with a
    // threshold, when a tree beats the record.
    Tree result = Tree::empty_tree(2);
    result.nodes[0].label = record.label;
    result.nodes[0].error = record.error;

    bool ended = false;  // a tree of error 0, or the clock test, ends the search at once
    for (std::uint64_t f = 0; f < features && !ended; ++f) {
        const std::uint64_t bound = std::min(record.error, ub);
        const std::span<const std::uint64_t> s = view.split_indices[f];
        const shared::CandidateRange range = shared::candidate_range(s, n, min_sup);
        if (range.empty()) {
            continue;
        }
        solver.set_root(f);
        if (pace.stop_after(n * features)) {
            break;
        }

        // The root's own interval loop: the queue, pruning and shrinking of
        // shared::interval_search, written out again on purpose. A candidate
        // here is two side scores read from the sweeps, not two child
        // searches through the cache; the cut is always the midpoint, the
        // pace counts work instead of testing the clock per interval, and an
        // improvement writes the subtrees at once. One loop with hooks for
        // all of that would hide the hottest loop of the solver behind them.
        IntervalsPruner pruner(s, max_gap, min_sup < 2);
        std::deque<Bound> queue{Bound{std::nullopt, std::nullopt, range.lo, range.hi_end - 1}};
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
            const auto [left_error, right_error] = solver.side_errors(s[t]);
            ++statistics.specialized_solver_calls;
            const std::uint64_t total = common::saturating_add(left_error, right_error);
            if (total < record.error) {
                const double threshold = shared::cut_threshold(view, f, s[t]);
                record.error = total;
                record.feature = f;
                record.threshold = threshold;
                result.nodes[0].feature = f;
                result.nodes[0].threshold = threshold;
                result.nodes[0].error = total;
                const auto [left_tree, right_tree] = solver.side_trees(s[t]);
                result.update_subtree(1, left_tree, 0);
                result.update_subtree(4, right_tree, 0);
                if (record.error == 0) {
                    ended = true;
                    break;
                }
            }
            if (pace.stop_after(candidate_units)) {
                ended = true;
                break;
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
        if (ended || record.error <= max_gap) {
            break;
        }
    }
    node.release_if_large();
    result.normalize_from(0);
    return result;
}

}  // namespace

Tree ConTreeDepth2::fit(const DataView& view, std::uint64_t min_sup, std::uint64_t max_gap, caching::Entry& record,
                        std::uint64_t ub, shared::ConTreeStatistics& statistics,
                        platform::StopCheck* clock_test) {
    // 32-bit keys and tags when the node's entries and its tags (rank <<
    // class bits | class) fit them; 64 bits otherwise.
    const std::uint64_t n = view.size();
    const std::uint64_t classes = view.label_counts.size();
    const auto shift = static_cast<unsigned>(std::bit_width(classes == 0 ? 0 : classes - 1));
    const std::uint64_t largest_rank = n == 0 ? 0 : n - 1;
    if (shift < 32 && (largest_rank >> (32 - shift)) == 0) {
        return solve<std::uint32_t, std::uint32_t>(view, min_sup, max_gap, record, ub, statistics, clock_test);
    }
    platform::require(shift == 0 || (shift < 64 && (largest_rank >> (64 - shift)) == 0),
                      "a node too large for 64-bit tags");
    return solve<std::uint64_t, std::uint64_t>(view, min_sup, max_gap, record, ub, statistics, clock_test);
}

}  // namespace contree::algorithms::depth2
