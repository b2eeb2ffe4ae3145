// The interface of the specialised solvers that find the best tree of depth
// one or two over a cover's rows without recursion. DL8.5 hands its nodes
// with at most two levels left to one; LGDT asks one for every lookahead.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/common/types/fit_error.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/tree/tree.hpp"

namespace quorra::algorithms::optimal::depth2 {

using FitResult = std::expected<tree::Tree, common::types::FitError>;

// A solver's leaf: the error function's prediction and error.
inline void set_leaf(tree::TreeNode& node, const common::errors::ErrorResult& result) {
    node.value = result.prediction;
    node.error = result.error;
}

class OptimalDepth2Tree {
public:
    virtual ~OptimalDepth2Tree() = default;

    // The best tree of `depth` 1 or 2 whose nodes keep at least min_sup rows
    // (a depth-one tree when only one attribute can split). The cover is
    // branched during the call and back in its entry state on return.
    [[nodiscard]] virtual FitResult fit(std::uint64_t min_sup, std::uint64_t depth, cover::Cover& cover) = 0;

    // The best single split over `candidates` (all attributes when absent)
    // that keep min_sup rows on both sides.
    [[nodiscard]] virtual FitResult find_optimal_depth_one_tree(
        std::uint64_t min_sup, cover::Cover& cover, std::optional<std::span<const std::uint64_t>> candidates) = 0;

    // The error function that scores the solver's leaves; a caller that makes
    // leaves of its own (LGDT) scores them with the same one.
    [[nodiscard]] virtual const common::errors::ErrorWrapper& error_function() const = 0;

protected:
    OptimalDepth2Tree() = default;
    OptimalDepth2Tree(const OptimalDepth2Tree&) = default;
    OptimalDepth2Tree& operator=(const OptimalDepth2Tree&) = default;
};

}  // namespace quorra::algorithms::optimal::depth2
