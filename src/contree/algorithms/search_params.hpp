// The parameter block every node expansion of the continuous searches gets,
// and the strategy that picks a candidate out of a range. A child's block is
// its parent's with one level less and its share of the parent's gap.
#pragma once

#include <cstdint>
#include <limits>

namespace contree::algorithms {

// How a candidate is taken from an inclusive index range [lo, hi].
enum class SplitSelection : std::uint8_t {
    Mid = 0,     // (lo + hi) / 2, rounded down
    First = 1,   // lo; the searches then try a feature's thresholds one at a time
    Random = 2,  // uniform in [lo, hi] from the search's generator
};

struct SearchParams {
    static constexpr std::uint64_t no_bound = std::numeric_limits<std::uint64_t>::max();

    // Remaining depth below the node; max_depth at the root.
    std::uint64_t depth = 0;
    // Fewest rows on each side of a split.
    std::uint64_t min_sup = 1;
    // Time limit of the whole search, in seconds.
    double max_time = 600.0;
    // Error the node may leave above its optimum: a leaf error at most this
    // is accepted, and it is split between the node's pruner and its
    // children (child_gap, pruner_offset).
    std::uint64_t max_gap = 0;
    // Bound on the whole tree's error; no_bound for none.
    std::uint64_t max_error = no_bound;
    // ConTree-LDS: the pass number, the feature discrepancy spent on the
    // path from the root, and the pass's feature budget (0 for ConTree).
    std::uint64_t pass = 0;
    std::uint64_t discrepancy_used = 0;
    std::uint64_t feature_budget = 0;
    SplitSelection split_selection = SplitSelection::Mid;
    bool sort_by_heuristic = false;
    // Nodes with two levels left go to the depth-2 solver.
    bool fast_d2 = true;

    // The root's block of a search with these settings (pass 0, nothing of
    // a discrepancy spent).
    [[nodiscard]] static SearchParams root(std::uint64_t min_sup, std::uint64_t max_depth, double max_time,
                                           std::uint64_t max_error, SplitSelection split_selection,
                                           std::uint64_t max_gap, bool sort_by_heuristic, bool fast_d2) {
        SearchParams p;
        p.depth = max_depth;
        p.min_sup = min_sup;
        p.max_time = max_time;
        p.max_gap = max_gap;
        p.max_error = max_error;
        p.split_selection = split_selection;
        p.sort_by_heuristic = sort_by_heuristic;
        p.fast_d2 = fast_d2;
        return p;
    }

    // How a node spends its gap g, so that its tree is never more than g
    // above its optimum. Its loss is at most the larger of what evaluating
    // the best candidate loses (both children's shares) and what pruning it
    // loses: the pruner reads two children's errors as exact, each at most
    // its child's share above the truth, and adds its offset; so the offset
    // and the two shares together stay within g. Every child gets the same
    // share, which makes a node's gap a function of its remaining depth
    // alone: a cached entry, solved under its depth's share, is reused only
    // where that same share stands. A child at depth 0 is a leaf, exact, and
    // takes no share. At g = 0 everything is exact as before.
    [[nodiscard]] constexpr std::uint64_t child_gap() const { return depth <= 1 ? 0 : max_gap >> 2; }
    [[nodiscard]] constexpr std::uint64_t pruner_offset() const { return max_gap - 2 * child_gap(); }

    // The block of a child: one level less (never below 0) and its share of
    // the gap.
    [[nodiscard]] SearchParams child() const {
        SearchParams c = *this;
        c.depth = depth == 0 ? 0 : depth - 1;
        c.max_gap = child_gap();
        return c;
    }

    friend bool operator==(const SearchParams&, const SearchParams&) = default;
};

}  // namespace contree::algorithms
