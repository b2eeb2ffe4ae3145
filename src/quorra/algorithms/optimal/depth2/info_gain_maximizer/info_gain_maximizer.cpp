// The information-gain depth-2 solver. Each side of a root candidate picks
// its second-level split by its gain measured against the whole node (the
// node's entropy and row total), a first split needing a gain above 0.0 and
// a later one a strictly higher gain; the root candidate with the largest
// sum of its sides' gains wins. min_sup restricts only the root candidates,
// so second-level leaves may hold no rows.
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/invariant.hpp"
#include "quorra/algorithms/common/heuristics/helpers/entropy.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::algorithms::optimal::depth2::info_gain_maximizer {

namespace {

using common::is_approx_zero;
using common::errors::ErrorResult;
using common::heuristics::helpers::entropy;
using common::heuristics::helpers::total_of;
using common::types::FitError;
using tree::Tree;
using tree::TreeNode;

constexpr std::size_t root = 0;

// The four leaves of the pair (i, j) on the side a_i = value_i, written into
// `zero` (a_j = 0) and `one` (a_j = 1); every buffer holds n_classes entries.
void side_leaves(const CountMatrix& matrix, std::size_t i, bool value_i, std::size_t j,
                 std::span<const std::uint64_t> parent, std::vector<std::uint64_t>& zero,
                 std::vector<std::uint64_t>& one) {
    const std::span<const std::uint64_t> ii = matrix.ones(i);
    const std::span<const std::uint64_t> ij = matrix.at(i, j);
    const std::size_t n_classes = zero.size();
    if (value_i) {
        for (std::size_t c = 0; c < n_classes; ++c) {
            zero[c] = ii[c] - ij[c];
            one[c] = ij[c];
        }
    } else {
        const std::span<const std::uint64_t> jj = matrix.ones(j);
        for (std::size_t c = 0; c < n_classes; ++c) {
            one[c] = jj[c] - ij[c];
            zero[c] = (parent[c] - ii[c]) - one[c];
        }
    }
}

}  // namespace

std::vector<std::uint64_t> InfoGainMaximizer::deduce_leaves_classes_support(const CountMatrix& matrix, std::size_t i,
                                                                            bool value_i, std::size_t j, bool value_j,
                                                                            std::span<const std::uint64_t> parent_counts) {
    platform::require(i < matrix.size() && j < matrix.size(), "Count matrix index out of range");
    const std::span<const std::uint64_t> ii = matrix.ones(i);
    const std::span<const std::uint64_t> jj = matrix.ones(j);
    const std::span<const std::uint64_t> ij = matrix.at(i, j);
    std::vector<std::uint64_t> result;
    if (value_i && value_j) {
        result.assign(ij.begin(), ij.end());
    } else if (value_i) {
        result.resize(ii.size());
        for (std::size_t c = 0; c < result.size(); ++c) {
            result[c] = ii[c] - ij[c];
        }
    } else if (value_j) {
        result.resize(jj.size());
        for (std::size_t c = 0; c < result.size(); ++c) {
            result[c] = jj[c] - ij[c];
        }
    } else {
        // (P - M[i][i]) - (M[j][j] - M[i][j]), each difference over the
        // shorter of its two operands.
        result.resize(std::min(std::min(parent_counts.size(), ii.size()), jj.size()));
        for (std::size_t c = 0; c < result.size(); ++c) {
            result[c] = (parent_counts[c] - ii[c]) - (jj[c] - ij[c]);
        }
    }
    return result;
}

FitResult InfoGainMaximizer::fit(std::uint64_t min_sup, std::uint64_t depth, cover::Cover& cover) {
    if (depth == 1) {
        return find_optimal_depth_one_tree(min_sup, cover, std::nullopt);
    }
    if (depth != 2) {
        return std::unexpected(FitError::invalid_depth(depth));
    }
    // The candidates are exactly what the depth-one search would find, so a
    // node answered with one split reuses them and the parent's counts.
    std::vector<std::uint64_t> candidates =
        common::utils::find_valid_split_attributes(cover, min_sup, std::nullopt, std::nullopt);
    if (candidates.empty()) {
        return std::unexpected(FitError::empty_candidates());
    }
    const std::vector<std::uint64_t> parent = cover.rows().count_intersect_with_many(cover.labels());
    if (candidates.size() == 1) {
        return depth_one_tree(std::move(candidates), parent, cover);
    }
    // The parent's counts decide before the matrix is built whether the node
    // is answered with one split, which saves the matrix for pure nodes.
    const double parent_entropy = entropy(parent);
    if (total_of(parent) == 0.0 || is_approx_zero(parent_entropy)) {
        return depth_one_tree(std::move(candidates), parent, cover);
    }
    const CountMatrix matrix = CountMatrix::build(cover, candidates);
    return depth_two_search(matrix, candidates, parent, parent_entropy);
}

FitResult InfoGainMaximizer::find_optimal_depth_one_tree(std::uint64_t min_sup, cover::Cover& cover,
                                                         std::optional<std::span<const std::uint64_t>> /*candidates*/) {
    std::vector<std::uint64_t> valid =
        common::utils::find_valid_split_attributes(cover, min_sup, std::nullopt, std::nullopt);
    if (valid.empty()) {
        return std::unexpected(FitError::empty_candidates());
    }
    return depth_one_tree(std::move(valid), cover.rows().count_intersect_with_many(cover.labels()), cover);
}

FitResult InfoGainMaximizer::depth_one_tree(std::vector<std::uint64_t> valid, std::span<const std::uint64_t> parent,
                                            cover::Cover& cover) const {
    (void)common::heuristics::InformationGain().compute(cover, valid);
    const std::uint64_t attribute = valid.front();

    std::vector<std::uint64_t> left;
    cover.branch_on(cover::make_item(attribute, false));
    cover.labels_count_with_buffer(left);
    cover.backtrack();
    std::vector<std::uint64_t> right(parent.size());
    for (std::size_t c = 0; c < right.size(); ++c) {
        right[c] = parent[c] - left[c];
    }
    const ErrorResult on_left = error_.compute(left);
    const ErrorResult on_right = error_.compute(right);

    Tree result = Tree::empty_tree(1);
    set_leaf(result.nodes[1], on_left);
    set_leaf(result.nodes[2], on_right);
    result.nodes[0].test = attribute;
    result.nodes[0].error = on_left.error + on_right.error;
    if (std::isinf(result.nodes[0].error)) {
        return std::unexpected(FitError::empty_tree());
    }
    return result;
}

FitResult InfoGainMaximizer::depth_two_search(const CountMatrix& matrix, std::span<const std::uint64_t> candidates,
                                              std::span<const std::uint64_t> parent, double parent_entropy) const {
    const std::size_t k = candidates.size();
    const double total = total_of(parent);
    const Tree blank = Tree::empty_tree(2);
    Tree best = blank;
    Tree current = blank;
    std::vector<std::uint64_t> zero(parent.size());
    std::vector<std::uint64_t> one(parent.size());

    for (std::size_t i = 0; i < k; ++i) {
        current = blank;
        std::vector<TreeNode>& nodes = current.nodes;
        nodes[root].test = candidates[i];
        for (std::size_t j = 0; j < k; ++j) {
            if (j == i) {
                continue;
            }
            for (const bool value : {false, true}) {
                const std::size_t side = value ? 4 : 1;
                side_leaves(matrix, i, value, j, parent, zero, one);
                const double zero_total = total_of(zero);
                const double one_total = total_of(one);
                const double gain = parent_entropy - ((zero_total / total) * entropy(zero, zero_total) +
                                                      (one_total / total) * entropy(one, one_total));
                TreeNode& node = nodes[side];
                if (node.score.has_value() ? gain > *node.score : gain > 0.0) {
                    // The native error sees no calls, so only an accepted
                    // split's leaves are scored.
                    const ErrorResult on_zero = error_.compute(zero);
                    const ErrorResult on_one = error_.compute(one);
                    node.test = candidates[j];
                    node.error = on_zero.error + on_one.error;
                    node.score = gain;
                    set_leaf(nodes[side + 1], on_zero);
                    set_leaf(nodes[side + 2], on_one);
                }
            }
            nodes[root].error = nodes[1].error + nodes[4].error;
            nodes[root].score = nodes[1].score.value_or(0.0) + nodes[4].score.value_or(0.0);
            if (is_approx_zero(nodes[root].error)) {
                break;
            }
        }
        if (nodes[root].score.value_or(0.0) > best.nodes[root].score.value_or(0.0)) {
            std::swap(best, current);
        }
        if (is_approx_zero(best.nodes[root].error)) {
            break;
        }
    }

    if (std::isinf(best.nodes[root].error)) {
        return std::unexpected(FitError::empty_tree());
    }
    return best;
}

}  // namespace quorra::algorithms::optimal::depth2::info_gain_maximizer
