// LGDT: a greedy tree over binary features with a depth-2 lookahead. Each
// node with two or more levels left keeps only the root split of an exact
// depth-2 solve and grows both sides the same way; a side with one level
// left, or whose lookahead has no error, takes the solved subtree whole; a
// side below min_sup rows becomes a leaf. Equal sibling leaves merge at the
// end. With max_depth at most 2 the search is one call of the solver.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "platform/stop.hpp"
#include "quorra/algorithms/common/types/fit_error.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/tree/tree.hpp"

namespace quorra::algorithms::greedy::lgdt {

class LGDT {
public:
    // `solver` (not null) answers every lookahead; its error function also
    // scores the leaves the search makes itself.
    LGDT(std::unique_ptr<optimal::depth2::OptimalDepth2Tree> solver, std::uint64_t min_sup, std::uint64_t max_depth);

    // Grows the tree over the cover's rows into tree(). On success the cover
    // is back in its entry state.
    std::expected<void, common::types::FitError> fit(cover::Cover& cover);

    // Grows both children of `parent` of `tree`, split on `attribute`, each
    // side using at most `depth` levels of splits; returns the sum of the two
    // sides' errors, which also becomes parent's error.
    std::expected<double, common::types::FitError> recursion(std::uint64_t depth, cover::Cover& cover, tree::Tree& tree,
                                                             std::uint64_t parent, std::uint64_t attribute);

    // Appends a leaf for the cover's current rows as parent's left (value-0)
    // or right child, scored by the solver's error function; returns its error.
    static double create_leaf_node_in_tree(const optimal::depth2::OptimalDepth2Tree& solver, tree::Tree& tree,
                                           std::uint64_t parent, bool is_left, const cover::Cover& cover);

    // Polled before every lookahead (null: none); a fit that it stops fails
    // with FitError::stopped() and leaves tree() as it was. Borrowed: set
    // it back to null before it dies.
    void set_stop_check(platform::StopCheck* stop) { stop_ = stop; }

    // Empty until the first successful fit.
    [[nodiscard]] const tree::Tree& tree() const { return tree_; }
    [[nodiscard]] std::uint64_t min_sup() const { return min_sup_; }
    [[nodiscard]] std::uint64_t max_depth() const { return max_depth_; }

private:
    tree::Tree tree_;
    std::unique_ptr<optimal::depth2::OptimalDepth2Tree> solver_;
    std::uint64_t min_sup_;
    std::uint64_t max_depth_;
    platform::StopCheck* stop_ = nullptr;
};

}  // namespace quorra::algorithms::greedy::lgdt
