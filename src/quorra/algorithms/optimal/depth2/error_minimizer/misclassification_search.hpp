// The depth-two search of the error minimiser when its leaves are scored by
// the misclassification count itself. Its errors are whole numbers and a
// split never costs more than its leaf, so the best split of each side of
// each root candidate can be found for all candidates at once: one pass over
// the unordered feature pairs, in integers, that reads each pair's counts
// once, over one candidate per group of candidates that cut the rows the
// same way. The root loop then applies the bounds and tie-breaks of the
// search under any error function to those minima, which gives the same
// tree node for node; only work that nobody observes is saved.
//
// Holds its buffers across calls, so a solve allocates nothing but its tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorra/algorithms/optimal/depth2/distinct_splits.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"
#include "quorra/algorithms/optimal/depth2/pair_counts.hpp"
#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::optimal::depth2::error_minimizer {

class MisclassificationSearch {
public:
    // The depth-two tree over `candidates` (two or more attributes valid at
    // the cover's rows under min_sup, ascending), or FitError::EmptyTree.
    [[nodiscard]] FitResult run(std::uint64_t min_sup, const cover::Cover& cover,
                                std::span<const std::uint64_t> candidates);

private:
    // Marks "no valid split" in the per-candidate minima below; no total
    // reaches it, since the cover counts its rows in 32 bits.
    static constexpr std::uint32_t none = ~std::uint32_t{0};

    template <bool two_classes>
    void best_splits(std::uint64_t min_sup, std::uint64_t n);

    DistinctSplits splits_;
    PairCounts counts_;
    std::vector<std::uint64_t> parent_;
    // Per distinct candidate, as a root: the least total error of a split
    // of its value-0 side and of its value-1 side, and the position of that
    // split's attribute (the first in candidate order among equal totals).
    std::vector<std::uint32_t> best0_error_;
    std::vector<std::uint32_t> best0_second_;
    std::vector<std::uint32_t> best1_error_;
    std::vector<std::uint32_t> best1_second_;
    // One root's totals with each of its later partners, per side.
    std::vector<std::uint32_t> row0_;
    std::vector<std::uint32_t> row1_;
};

}  // namespace quorra::algorithms::optimal::depth2::error_minimizer
