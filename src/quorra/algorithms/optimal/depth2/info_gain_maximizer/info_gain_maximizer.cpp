// The information-gain depth-2 solver. Each side of a root candidate picks
// its second-level split by its gain measured against the whole node (the
// node's entropy and row total), a first split needing a gain above 0.0 and
// a later one a strictly higher gain; the root candidate with the largest
// sum of its sides' gains wins. min_sup restricts only the root candidates,
// so second-level leaves may hold no rows.
//
// Under the misclassification count the depth-two search is GainSearch;
// the search as written below serves any other error function, whose
// errors decide where it stops. Both compare gains exactly as
// helpers::information_gain computes them.
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/invariant.hpp"
#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/heuristics/helpers/entropy.hpp"
#include "quorra/algorithms/common/heuristics/helpers/scorers.hpp"
#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::algorithms::optimal::depth2::info_gain_maximizer {

namespace {

using common::is_approx_zero;
using common::errors::ErrorResult;
using common::heuristics::helpers::entropy;
using common::heuristics::helpers::information_gain;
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

InfoGainMaximizer::InfoGainMaximizer(common::errors::NativeError error)
    : error_(error), misclassification_(error.function() == &common::errors::classification_error) {}

FitResult InfoGainMaximizer::fit(std::uint64_t min_sup, std::uint64_t depth, cover::Cover& cover) {
    if (depth == 1) {
        return find_optimal_depth_one_tree(min_sup, cover, std::nullopt);
    }
    if (depth != 2) {
        return std::unexpected(FitError::invalid_depth(depth));
    }
    // The candidates are exactly what the depth-one search would find, so a
    // node answered with one split reuses them and the parent's counts.
    const std::vector<std::uint64_t> candidates =
        common::utils::find_valid_split_attributes(cover, min_sup, std::nullopt, std::nullopt);
    if (candidates.empty()) {
        return std::unexpected(FitError::empty_candidates());
    }
    const std::vector<std::uint64_t> parent = cover.rows().count_intersect_with_many(cover.labels());
    if (candidates.size() == 1) {
        return depth_one_tree(candidates, parent, cover);
    }
    // The parent's counts decide before any pair is counted whether the node
    // is answered with one split.
    const double parent_entropy = entropy(parent);
    if (total_of(parent) == 0.0 || is_approx_zero(parent_entropy)) {
        return depth_one_tree(candidates, parent, cover);
    }
    // The pass counts in 32 bits; a node beyond that takes the written search.
    if (misclassification_ && cover.count() < std::numeric_limits<std::uint32_t>::max()) {
        table_.extend_to(cover.count());
        return search_.run(cover, candidates, parent, parent_entropy, table_);
    }
    const CountMatrix matrix = CountMatrix::build(cover, candidates);
    return depth_two_search(matrix, candidates, parent, parent_entropy);
}

FitResult InfoGainMaximizer::find_optimal_depth_one_tree(std::uint64_t min_sup, cover::Cover& cover,
                                                         std::optional<std::span<const std::uint64_t>> /*candidates*/) {
    const std::vector<std::uint64_t> valid =
        common::utils::find_valid_split_attributes(cover, min_sup, std::nullopt, std::nullopt);
    if (valid.empty()) {
        return std::unexpected(FitError::empty_candidates());
    }
    return depth_one_tree(valid, cover.rows().count_intersect_with_many(cover.labels()), cover);
}

void InfoGainMaximizer::mask_classes(const cover::Cover& cover, std::size_t n_classes) {
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto labels = cover.labels();
    masks_.resize(limit * n_classes);
    for (std::size_t p = 0; p < limit; ++p) {
        const auto w = static_cast<std::size_t>(index[p]);
        const std::uint64_t covered = rows.word(w);
        for (std::size_t c = 0; c < n_classes; ++c) {
            masks_[p * n_classes + c] = covered & labels[c].words()[w];
        }
    }
}

void InfoGainMaximizer::split_counts(const cover::Cover& cover, std::uint64_t attribute,
                                     std::span<const std::uint64_t> parent) {
    const std::size_t n_classes = parent.size();
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const std::uint64_t* words = cover.attributes()[attribute].words().data();
    left_.resize(n_classes);
    right_.assign(n_classes, 0);
    for (std::size_t p = 0; p < limit; ++p) {
        const std::uint64_t feature = words[index[p]];
        const std::uint64_t* mask = masks_.data() + p * n_classes;
        for (std::size_t c = 0; c < n_classes; ++c) {
            right_[c] += static_cast<std::uint64_t>(std::popcount(mask[c] & feature));
        }
    }
    for (std::size_t c = 0; c < n_classes; ++c) {
        left_[c] = parent[c] - right_[c];
    }
}

std::uint64_t InfoGainMaximizer::best_single_split(std::span<const std::uint64_t> valid,
                                                   std::span<const std::uint64_t> parent, const cover::Cover& cover) {
    std::uint64_t n = 0;
    for (const std::uint64_t c : parent) {
        n += c;
    }
    table_.extend_to(n);
    const double* masses = table_.data();
    const double parent_entropy = entropy(parent);
    const GainScreen screen(n, parent.size(), parent_entropy);

    // The heuristic's stable order puts first the earliest of the largest
    // gains: the first strict improvement over the candidates in order.
    std::uint64_t chosen = valid.front();
    double best = -std::numeric_limits<double>::infinity();
    double bound = GainScreen::open;
    for (const std::uint64_t a : valid) {
        split_counts(cover, a, parent);
        std::uint64_t n_right = 0;
        double mass = 0.0;
        for (std::size_t c = 0; c < parent.size(); ++c) {
            n_right += right_[c];
            mass -= masses[left_[c]] + masses[right_[c]];
        }
        mass += masses[n - n_right] + masses[n_right];
        if (mass > bound) {
            continue;
        }
        const double gain = information_gain(parent, left_, right_, parent_entropy);
        if (gain > best) {
            best = gain;
            bound = screen.bound(gain);
            chosen = a;
        }
    }
    return chosen;
}

FitResult InfoGainMaximizer::depth_one_tree(std::span<const std::uint64_t> valid, std::span<const std::uint64_t> parent,
                                            const cover::Cover& cover) {
    mask_classes(cover, parent.size());
    const std::uint64_t attribute = best_single_split(valid, parent, cover);
    split_counts(cover, attribute, parent);
    const ErrorResult on_left = error_.compute(left_);
    const ErrorResult on_right = error_.compute(right_);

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
                const double gain = information_gain(parent, zero, one, parent_entropy);
                TreeNode& node = nodes[side];
                if (node.score.has_value() ? gain > *node.score : gain > 0.0) {
                    // A native error function observes no calls, so only an
                    // accepted split's leaves are scored.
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
