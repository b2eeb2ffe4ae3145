// The depth-two search of the information-gain solver when its leaves are
// scored by the misclassification count. The written search stops a root's
// partners, and the roots, once a tree has no error; under that count an
// error-free side has only pure or empty leaves, so its gain is the node's
// entropy, which no split exceeds: every stop falls where nothing could
// change any more. Each side's answer is then the first partner of
// greatest gain, and the root the first of greatest sum, so the best split
// of every side of every root is found at once: one pass over the
// unordered pairs of candidates that cut the rows differently, the pair's
// four grandchildren read once for the four sides they serve. The pass
// weighs splits by their entropy masses from the table (gain_screen.hpp)
// and keeps per side only those within the screen's slack of the least;
// after it, those few are scored exactly, in candidate order.
//
// Holds its buffers across calls, so a solve allocates nothing but its tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorra/algorithms/optimal/depth2/distinct_splits.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/gain_screen.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"
#include "quorra/algorithms/optimal/depth2/pair_counts.hpp"
#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::optimal::depth2::info_gain_maximizer {

class GainSearch {
public:
    // The depth-two tree over `candidates` (two or more attributes valid at
    // the cover's rows, ascending), given the node's class counts `parent`
    // (some rows, not of one class) and their entropy; or FitError::EmptyTree.
    // `table` must reach the cover's row count.
    [[nodiscard]] FitResult run(const cover::Cover& cover, std::span<const std::uint64_t> candidates,
                                std::span<const std::uint64_t> parent, double parent_entropy,
                                const EntropyMassTable& table);

private:
    static constexpr std::uint32_t none = ~std::uint32_t{0};

    // One side of one distinct root. During the pass: the least mass of a
    // split so far and, in candidate order, the splits within the screen's
    // slack of it, the only ones whose exact gain can be the greatest; when
    // there are more of them than it holds, the side is scored again split
    // by split. After: the answer (partner none: no split taken) and its
    // exact gain.
    static constexpr std::size_t held = 4;
    struct Side {
        double least;  // +infinity before any split
        double limit;  // least + slack (or less): a later split above it cannot win
        double gain;   // 0.0 until a split is taken
        std::uint32_t partner;
        std::uint32_t size;  // splits held, or held + 1 once they overflowed
        double masses[held];
        std::uint32_t partners[held];
    };

    template <bool two_classes>
    void pair_pass(const double* table);

    // The pass's split of a side on distinct partner y, of mass `mass`.
    void offer(Side& side, double mass, std::size_t y) const;

    // The side's answer from what the pass found.
    void resolve(std::size_t x, bool value, const double* table);

    // The exact gain of root x's side `value` split on partner y; leaves
    // the split's class counts in zero_ and one_.
    [[nodiscard]] double exact_gain(std::size_t x, bool value, std::size_t y);

    // The class counts of root x's side `value` split on distinct partner
    // y: `zero` where y is 0, `one` where it is 1.
    void leaves(std::size_t x, bool value, std::size_t y, std::vector<std::uint64_t>& zero,
                std::vector<std::uint64_t>& one) const;
    // The class counts of root x's side `value`.
    void side_counts(std::size_t x, bool value, std::vector<std::uint64_t>& out) const;

    DistinctSplits splits_;
    PairCounts counts_;
    std::vector<std::uint64_t> parent_;
    std::vector<std::uint32_t> present_;  // classes with rows at the node
    double entropy_ = 0.0;
    GainScreen screen_{0, 0, 0.0};
    double slack_ = 0.0;
    // Per distinct root, by side.
    std::vector<Side> sides_[2];
    // Candidate positions of each distinct root and of the next candidate
    // that cuts the rows as it does (none when alone).
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> second_;
    std::vector<std::uint64_t> zero_;
    std::vector<std::uint64_t> one_;
    // The pass's class rows of one root and class diagonals, by present class.
    std::vector<const std::uint32_t*> row_;
    std::vector<const std::uint32_t*> ones_;
};

}  // namespace quorra::algorithms::optimal::depth2::info_gain_maximizer
