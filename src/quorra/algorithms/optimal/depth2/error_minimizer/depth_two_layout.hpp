// The shape both depth-two searches (under any error function, and the
// native misclassification count) fill in: Tree::empty_tree(2) read by
// position, and the two ways a part of it is left a leaf. One layout, so
// that both searches give the same tree node for node.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/algorithms/common/types/fit_error.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"
#include "quorra/tree/tree.hpp"

namespace quorra::algorithms::optimal::depth2::error_minimizer::layout {

// Positions in Tree::empty_tree(2): the root, its value-0 side with its two
// leaves, its value-1 side with its two leaves.
inline constexpr std::size_t root = 0;
inline constexpr std::size_t side0 = 1;
inline constexpr std::size_t leaf00 = 2;
inline constexpr std::size_t leaf01 = 3;
inline constexpr std::size_t side1 = 4;
inline constexpr std::size_t leaf10 = 5;
inline constexpr std::size_t leaf11 = 6;

// A side whose leaf beats its best split becomes that leaf; its grandchildren
// keep their links but hold nothing, as if never tried.
inline void make_side_leaf(std::vector<tree::TreeNode>& nodes, std::size_t side, std::size_t first_leaf,
                           const common::errors::ErrorResult& leaf) {
    nodes[side].test.reset();
    set_leaf(nodes[side], leaf);
    for (const std::size_t grandchild : {first_leaf, first_leaf + 1}) {
        nodes[grandchild].value.reset();
        nodes[grandchild].error = std::numeric_limits<double>::infinity();
    }
}

// The answer when the node is best left a leaf: a lone root.
inline tree::Tree leaf_tree(const common::errors::ErrorResult& leaf) {
    tree::Tree tree = tree::Tree::empty_tree(0);
    set_leaf(tree.nodes[0], leaf);
    return tree;
}

// Ends a root candidate whose sides are filled in: its error is theirs, and
// `best` keeps the better of it and the best so far (the earlier on a tie).
// True when the candidate misclassifies nothing, so none can beat it.
inline bool keep_better_root(tree::Tree& best, tree::Tree& current) {
    current.nodes[root].error = current.nodes[side0].error + current.nodes[side1].error;
    const double current_error = current.nodes[root].error;
    if (best.nodes[root].error > current_error) {
        std::swap(best, current);
    }
    return common::is_approx_zero(current_error);
}

// The search's answer: no tree when no candidate was scored, the node's own
// leaf when it beats the best tree, else that tree.
inline FitResult answer(tree::Tree best, double parent_error, const common::errors::ErrorResult& parent_leaf) {
    if (std::isinf(best.nodes[root].error)) {
        return std::unexpected(common::types::FitError::empty_tree());
    }
    if (parent_error < best.nodes[root].error) {
        return leaf_tree(parent_leaf);
    }
    return best;
}

}  // namespace quorra::algorithms::optimal::depth2::error_minimizer::layout
