// The best second-level split of one side of a root candidate, in full:
// threshold, the classes and errors of both parts. The sweeps give a side's
// best score and the first feature (in index order) that reaches it; this
// plain scan runs when a candidate improves the node, and finds in that
// feature the split the solver returns: the first cut in value order that
// reaches the best score (later ones must beat it strictly), each part
// taking the lowest of its tied classes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "contree/algorithms/depth2/compact_node.hpp"
#include "contree/algorithms/depth2/subtree_leaf_scores.hpp"
#include "contree/algorithms/shared/threshold.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::depth2 {

// The two parts of a side's cut: each part's largest class count and the
// lowest class holding it (0 for an empty part).
struct CutParts {
    std::uint64_t lower = 0;
    std::uint64_t lower_label = 0;
    std::uint64_t upper = 0;
    std::uint64_t upper_label = 0;

    template <class Below>
    static CutParts of(const Below& below, const std::vector<std::uint64_t>& total) {
        CutParts p;
        for (std::uint64_t c = 0; c < total.size(); ++c) {
            const std::uint64_t lower = below[c];
            const std::uint64_t upper = total[c] - lower;
            if (lower > p.lower) {
                p.lower = lower;
                p.lower_label = c;
            }
            if (upper > p.upper) {
                p.upper = upper;
                p.upper_label = c;
            }
        }
        return p;
    }
    [[nodiscard]] std::uint64_t score() const { return lower + upper; }
};

// Makes the cut of feature g just below the side's i-th point the side's
// best split; `below` and `above` are the entries (in g's order) of the
// points on either side of it.
inline void take_split(const data::view::DataView& view, std::uint64_t g, const CutParts& parts, std::uint64_t i,
                       std::uint64_t below, std::uint64_t above, SubtreeLeafScores& s) {
    s.best_score = parts.score();
    s.best_feature = g;
    s.threshold = shared::split_threshold(view.point(g, below).value, view.point(g, above).value);
    s.left_label = parts.lower_label;
    s.right_label = parts.upper_label;
    s.left_error = i - parts.lower;
    s.right_error = s.size - i - parts.upper;
}

// The same over the side's mask and feature g's planes (planar nodes, after
// set_cut): the scan that found the side's best score, recording the first
// cut that reaches it.
template <class Key, class Tag>
void find_side_split_in_planes(const data::view::DataView& view, const CompactNode<Key, Tag>& node,
                               std::uint64_t g, bool left, SubtreeLeafScores& s) {
    const std::uint64_t* mask = left ? node.left_mask_of(g) : node.right_mask_of(g);
    sweeps::PlaneCut cut;
    const std::int64_t best = sweeps::best_from_planes(mask, node.planes_of(g), node.change_of(g), node.words, s.size,
                                                       s.min_sup, s.total_counts.data(), node.classes,
                                                       static_cast<std::int64_t>(s.best_score), &cut);
    if (best > static_cast<std::int64_t>(s.best_score)) {
        take_split(view, g, CutParts::of(cut.below, s.total_counts), cut.index, sweeps::previous_bit(mask, cut.position),
                   cut.position, s);
    }
}

// `s` holds the side's totals, leaf and size (make, then set_leaf); the
// side is the points of the root feature's order below `cut` (left) or from
// it on. Fills the best-split fields of `s` from feature g.
template <class Key, class Tag>
void find_side_split(const data::view::DataView& view, const CompactNode<Key, Tag>& node, std::uint64_t g,
                     std::uint64_t cut, bool left, SubtreeLeafScores& s) {
    if (node.planar) {
        find_side_split_in_planes(view, node, g, left, s);
        return;
    }
    // One walk over the node's points in g's order; a side's cut is valid
    // when the rank changed somewhere after the side's point before it.
    std::fill(s.below_counts.begin(), s.below_counts.end(), 0);
    std::uint64_t i = 0;  // the side's points so far
    std::uint64_t previous = 0;
    bool changed = false;
    for (std::uint64_t k = 0; k < node.n; ++k) {
        changed = changed || (k != 0 && node.rank_changes_at(g, k));
        if ((node.root_entry(g, k) < cut) != left) {
            continue;
        }
        if (changed && i >= s.min_sup && s.size - i >= s.min_sup) {
            const CutParts parts = CutParts::of(s.below_counts, s.total_counts);
            if (parts.score() > s.best_score) {
                take_split(view, g, parts, i, previous, k, s);
            }
        }
        ++s.below_counts[node.label(g, k)];
        previous = k;
        changed = false;
        ++i;
    }
}

}  // namespace contree::algorithms::depth2
