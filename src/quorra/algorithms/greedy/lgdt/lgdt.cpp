// The LGDT search. The tree is laid out in pre-order as it grows: each side's
// node is appended, then its whole subtree (a grafted lookahead is laid out
// by Tree::update_subtree) before the other side's node.
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/invariant.hpp"
#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::algorithms::greedy::lgdt {

namespace {

using common::types::FitError;
using tree::Tree;
using tree::TreeNode;

// A lookahead that found nothing to split on: the side becomes a leaf.
bool means_leaf(const FitError& error) {
    return error.kind() == FitError::Kind::EmptyCandidates || error.kind() == FitError::Kind::EmptyTree;
}

// The split of a lookahead's root without its subtree: test, score, value, error.
void take_root_split(TreeNode& node, const Tree& answer) {
    if (answer.nodes.empty()) {
        node.test.reset();
        node.score.reset();
        node.value.reset();
        node.error = std::numeric_limits<double>::infinity();
        return;
    }
    const TreeNode& source = answer.nodes[0];
    node.test = source.test;
    node.score = source.score;
    node.value = source.value;
    node.error = source.error;
}

// A leaf over the cover's rows, scored by the solver's error function.
TreeNode leaf_of(const optimal::depth2::OptimalDepth2Tree& solver, const cover::Cover& cover) {
    const std::vector<std::uint64_t> counts = cover.rows().count_intersect_with_many(cover.labels());
    const auto [error, prediction] = solver.error_function().compute(counts);
    TreeNode leaf;
    leaf.value = prediction;
    leaf.error = error;
    return leaf;
}

}  // namespace

LGDT::LGDT(std::unique_ptr<optimal::depth2::OptimalDepth2Tree> solver, std::uint64_t min_sup, std::uint64_t max_depth)
    : solver_(std::move(solver)), min_sup_(min_sup), max_depth_(max_depth) {
    platform::require(solver_ != nullptr, "LGDT needs a depth-2 solver");
}

std::expected<void, FitError> LGDT::fit(cover::Cover& cover) {
    if (stop_ != nullptr && stop_->stop_requested()) {
        return std::unexpected(FitError::stopped());
    }
    auto lookahead = solver_->fit(min_sup_, std::min<std::uint64_t>(max_depth_, 2), cover);
    if (!lookahead) {
        if (!means_leaf(lookahead.error())) {
            return std::unexpected(lookahead.error());
        }
        Tree leaf;
        leaf.add_node(0, true, leaf_of(*solver_, cover));
        tree_ = std::move(leaf);
        return {};
    }
    if (max_depth_ < 3) {
        tree_ = std::move(*lookahead);
        return {};
    }
    const Tree& answer = *lookahead;
    if (answer.nodes.empty() || !answer.nodes[0].test.has_value()) {
        return std::unexpected(FitError::empty_tree());
    }
    Tree grown;
    TreeNode top;
    take_root_split(top, answer);
    grown.add_node(0, true, top);
    auto total = recursion(max_depth_ - 1, cover, grown, 0, *answer.nodes[0].test);
    if (!total) {
        return std::unexpected(total.error());
    }
    grown.cleanup_leaves(0);
    tree_ = std::move(grown);
    return {};
}

std::expected<double, FitError> LGDT::recursion(std::uint64_t depth, cover::Cover& cover, Tree& tree,
                                                std::uint64_t parent, std::uint64_t attribute) {
    double errors[2] = {0.0, 0.0};
    for (const bool value : {false, true}) {
        const bool is_left = !value;
        const std::uint64_t support = cover.branch_on(cover::make_item(attribute, value));
        // A failure below restores the cover before it is passed up, so the
        // caller's cover is never left branched.
        const auto fail = [&cover](const FitError& error) {
            cover.backtrack();
            return std::unexpected(error);
        };
        double& side_error = errors[value ? 1 : 0];

        if (support < min_sup_) {
            side_error = create_leaf_node_in_tree(*solver_, tree, parent, is_left, cover);
        } else if (stop_ != nullptr && stop_->stop_requested()) {
            return fail(FitError::stopped());
        } else {
            // One level left: the lookahead is the side's whole subtree, as is
            // a lookahead of error zero; otherwise only its root split is kept.
            auto answer = solver_->fit(min_sup_, std::min<std::uint64_t>(depth, 2), cover);
            if (!answer) {
                if (!means_leaf(answer.error())) {
                    return fail(answer.error());
                }
                side_error = create_leaf_node_in_tree(*solver_, tree, parent, is_left, cover);
            } else {
                const double lookahead_error = answer->root_error();
                const std::uint64_t node = tree.add_node(parent, is_left, TreeNode{});
                if (depth < 2 || common::is_approx_zero(lookahead_error)) {
                    tree.update_subtree(node, *answer, 0);
                    side_error = lookahead_error;
                } else {
                    take_root_split(tree.nodes[node], *answer);
                    if (answer->nodes.empty() || !answer->nodes[0].test.has_value()) {
                        return fail(FitError::algorithm_failure());
                    }
                    auto below = recursion(depth - 1, cover, tree, node, *answer->nodes[0].test);
                    if (!below) {
                        return fail(below.error());
                    }
                    side_error = *below;
                }
            }
        }
        cover.backtrack();
    }
    // + 0.0 turns a -0.0 left error into +0.0 before the sum.
    const double total = (errors[0] + 0.0) + errors[1];
    tree.nodes[parent].error = total;
    return total;
}

double LGDT::create_leaf_node_in_tree(const optimal::depth2::OptimalDepth2Tree& solver, Tree& tree,
                                      std::uint64_t parent, bool is_left, const cover::Cover& cover) {
    const std::uint64_t node = tree.add_node(parent, is_left, leaf_of(solver, cover));
    return tree.nodes[node].error;
}

}  // namespace quorra::algorithms::greedy::lgdt
