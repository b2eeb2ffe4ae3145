// The native depth-two search. For root position i and second-level
// position j, the four grandchildren of the pair are
//   11: a_i = 1, a_j = 1   the cell M(i, j)
//   10: a_i = 1, a_j = 0   ones(i) - M(i, j)
//   01: a_i = 0, a_j = 1   ones(j) - M(i, j)
//   00: a_i = 0, a_j = 0   parent - ones(i) - ones(j) + M(i, j)
// and swapping i and j swaps 10 and 01 only. So one visit of the unordered
// pair scores four splits: the value-1 sides of root i (11 + 10) and of
// root j (11 + 01), the value-0 sides of root i (01 + 00) and of root j
// (10 + 00). A leaf's misclassification count is its rows less its largest
// class: with two classes, the smaller count.
//
// Why the minima give the written search's tree: each side of the written
// search accepts, in candidate order, every split strictly below its bound,
// then tightens the bound to it, so it ends on the first split of least
// error if that error is below the side's first bound, and on no split
// otherwise. The pass visits each root's partners in ascending order and
// keeps the first strict minimum, which is that split; the root loop below
// applies the first bounds, the leaf comparisons and the root-level
// tie-breaks exactly as the search under any error function does with the
// tighter bounds that the misclassification count allows.
#include "quorra/algorithms/optimal/depth2/error_minimizer/misclassification_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/numeric.hpp"

namespace quorra::algorithms::optimal::depth2::error_minimizer {

namespace {

using common::is_approx_zero;
using common::errors::classification_error;
using common::errors::ErrorResult;
using common::types::FitError;
using tree::Tree;
using tree::TreeNode;

// Positions in Tree::empty_tree(2), as in the search under any function.
constexpr std::size_t root = 0;
constexpr std::size_t side0 = 1;
constexpr std::size_t leaf00 = 2;
constexpr std::size_t leaf01 = 3;
constexpr std::size_t side1 = 4;
constexpr std::size_t leaf10 = 5;
constexpr std::size_t leaf11 = 6;

void make_side_leaf(std::vector<TreeNode>& nodes, std::size_t side, std::size_t first_leaf,
                    const ErrorResult& leaf) {
    nodes[side].test.reset();
    set_leaf(nodes[side], leaf);
    for (const std::size_t grandchild : {first_leaf, first_leaf + 1}) {
        nodes[grandchild].value.reset();
        nodes[grandchild].error = std::numeric_limits<double>::infinity();
    }
}

Tree leaf_tree(const ErrorResult& leaf) {
    Tree tree = Tree::empty_tree(0);
    set_leaf(tree.nodes[0], leaf);
    return tree;
}

// out = a - b class by class.
void subtract(const std::uint64_t* a, const std::uint64_t* b, std::vector<std::uint64_t>& out) {
    for (std::size_t c = 0; c < out.size(); ++c) {
        out[c] = a[c] - b[c];
    }
}

}  // namespace

template <bool two_classes>
void MisclassificationSearch::best_splits(std::uint64_t min_sup, std::uint64_t n) {
    const std::size_t k = counts_.size();
    const std::size_t n_classes = counts_.n_classes();
    const std::uint64_t* parent = parent_.data();
    best0_.assign(k, SideBest{});
    best1_.assign(k, SideBest{});
    const auto improve = [](SideBest& best, std::uint64_t error, std::size_t second) {
        if (error < best.error) {
            best.error = error;
            best.second = second;
        }
    };

    for (std::size_t i = 0; i < k; ++i) {
        const std::uint64_t* ones_i = counts_.ones(i);
        const std::uint64_t support_i = counts_.ones_support(i);
        const std::uint64_t* cell = counts_.row(i) + n_classes;
        for (std::size_t j = i + 1; j < k; ++j, cell += n_classes) {
            const std::uint64_t* ones_j = counts_.ones(j);
            std::uint64_t e11, e10, e01, e00;
            std::uint64_t s11;
            if constexpr (two_classes) {
                const std::uint64_t m0 = cell[0];
                const std::uint64_t m1 = cell[1];
                const std::uint64_t a0 = ones_i[0] - m0;
                const std::uint64_t a1 = ones_i[1] - m1;
                const std::uint64_t b0 = ones_j[0] - m0;
                const std::uint64_t b1 = ones_j[1] - m1;
                const std::uint64_t z0 = parent[0] - ones_i[0] - b0;
                const std::uint64_t z1 = parent[1] - ones_i[1] - b1;
                e11 = std::min(m0, m1);
                e10 = std::min(a0, a1);
                e01 = std::min(b0, b1);
                e00 = std::min(z0, z1);
                s11 = m0 + m1;
            } else {
                std::uint64_t max11 = 0, max10 = 0, max01 = 0, max00 = 0;
                std::uint64_t sum10 = 0, sum01 = 0, sum00 = 0;
                s11 = 0;
                for (std::size_t c = 0; c < n_classes; ++c) {
                    const std::uint64_t m = cell[c];
                    const std::uint64_t a = ones_i[c] - m;
                    const std::uint64_t b = ones_j[c] - m;
                    const std::uint64_t z = parent[c] - ones_i[c] - b;
                    s11 += m;
                    sum10 += a;
                    sum01 += b;
                    sum00 += z;
                    max11 = std::max(max11, m);
                    max10 = std::max(max10, a);
                    max01 = std::max(max01, b);
                    max00 = std::max(max00, z);
                }
                e11 = s11 - max11;
                e10 = sum10 - max10;
                e01 = sum01 - max01;
                e00 = sum00 - max00;
            }
            const std::uint64_t s10 = support_i - s11;
            const std::uint64_t s01 = counts_.ones_support(j) - s11;
            const std::uint64_t s00 = n - support_i - s01;
            const bool v11 = s11 >= min_sup;
            const bool v10 = s10 >= min_sup;
            const bool v01 = s01 >= min_sup;
            const bool v00 = s00 >= min_sup;
            if (v11 && v10) {
                improve(best1_[i], e11 + e10, j);
            }
            if (v11 && v01) {
                improve(best1_[j], e11 + e01, i);
            }
            if (v01 && v00) {
                improve(best0_[i], e01 + e00, j);
            }
            if (v10 && v00) {
                improve(best0_[j], e10 + e00, i);
            }
        }
    }
}

FitResult MisclassificationSearch::run(std::uint64_t min_sup, const cover::Cover& cover,
                                       std::span<const std::uint64_t> candidates) {
    // Candidates that make the same two parts give every side the same
    // totals, so the first of them in order is the one any search keeps:
    // the pairs are counted and scored over the first of each group only.
    // A root whose parts an earlier root made with the same values cannot
    // beat it and is skipped; one that makes them with the values swapped
    // has its sides' roles swapped and its own bounds, so it is still
    // weighed, from the other's minima. Only with min_sup 0 may a split
    // leave a part empty, and then which member of a group is first
    // matters: there every candidate stays on its own.
    if (min_sup >= 1) {
        splits_.group(cover, candidates);
    } else {
        splits_.keep_all(candidates);
    }
    const std::span<const std::uint64_t> distinct = splits_.distinct();
    const std::span<const SplitClass> classes = splits_.classes();
    counts_.build(cover, distinct);
    cover.rows().count_intersect_into(cover.labels(), parent_);
    const std::uint64_t n = cover.count();
    const ErrorResult parent_leaf = classification_error(parent_);
    const double parent_error = parent_leaf.error;
    const std::size_t n_classes = parent_.size();
    if (n_classes == 2) {
        best_splits<true>(min_sup, n);
    } else {
        best_splits<false>(min_sup, n);
    }
    // M(i, j) for either order of i and j.
    const auto cell = [&](std::size_t i, std::size_t j) {
        return i <= j ? counts_.row(i) + (j - i) * n_classes : counts_.row(j) + (i - j) * n_classes;
    };

    const Tree blank = Tree::empty_tree(2);
    Tree best = blank;
    Tree current = blank;
    std::vector<std::uint64_t> counts0(n_classes);
    std::vector<std::uint64_t> counts1(n_classes);
    std::vector<std::uint64_t> counts_a(n_classes);
    std::vector<std::uint64_t> counts_b(n_classes);

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const SplitClass group = classes[i];
        if (!group.first && !group.swapped) {
            continue;
        }
        const std::size_t d = group.distinct;
        std::uint64_t support1 = counts_.ones_support(d);
        if (group.swapped) {
            subtract(parent_.data(), counts_.ones(d), counts1);
            support1 = n - support1;
        } else {
            std::copy_n(counts_.ones(d), n_classes, counts1.begin());
        }
        // The rows of this root's value-1 side with a_j = 1, as class counts.
        const auto ones_and = [&](std::size_t j, std::vector<std::uint64_t>& out) {
            if (group.swapped) {
                subtract(counts_.ones(j), cell(d, j), out);
            } else {
                std::copy_n(cell(d, j), n_classes, out.begin());
            }
        };
        const SideBest& best_side0 = group.swapped ? best1_[d] : best0_[d];
        const SideBest& best_side1 = group.swapped ? best0_[d] : best1_[d];

        const std::uint64_t support0 = n - support1;
        if (support0 < min_sup || support1 < min_sup) {
            continue;
        }
        subtract(parent_.data(), counts1.data(), counts0);
        // Both supports are at least min_sup here, so s - min_sup < min_sup
        // is s < 2 * min_sup without overflow.
        const bool split0 = support0 - min_sup >= min_sup;
        const bool split1 = support1 - min_sup >= min_sup;

        current = blank;
        std::vector<TreeNode>& nodes = current.nodes;
        nodes[root].test = candidates[i];
        nodes[root].error = parent_error;

        const ErrorResult leaf0 = classification_error(counts0);
        if (!split0) {
            set_leaf(nodes[side0], leaf0);
            nodes[side0].left = 0;
            nodes[side0].right = 0;
            if (leaf0.error > best.nodes[root].error) {
                continue;
            }
        } else {
            if (leaf0.error < parent_error) {
                set_leaf(nodes[side0], leaf0);
            }
            const double bound = std::min(parent_error, best.nodes[root].error);
            if (best_side0.second != SideBest::none && static_cast<double>(best_side0.error) < bound) {
                const auto j = static_cast<std::size_t>(best_side0.second);
                ones_and(j, counts_a);
                subtract(counts_.ones(j), counts_a.data(), counts_b);  // 01
                subtract(counts0.data(), counts_b.data(), counts_a);   // 00
                const ErrorResult on01 = classification_error(counts_b);
                const ErrorResult on00 = classification_error(counts_a);
                nodes[side0].test = distinct[j];
                nodes[side0].error = on01.error + on00.error;
                set_leaf(nodes[leaf00], on00);
                set_leaf(nodes[leaf01], on01);
            }
            if (nodes[side0].test && leaf0.error < nodes[side0].error) {
                make_side_leaf(nodes, side0, leaf00, leaf0);
            }
        }

        if (nodes[side0].error >= best.nodes[root].error) {
            continue;
        }
        const ErrorResult leaf1 = classification_error(counts1);
        if (!split1) {
            set_leaf(nodes[side1], leaf1);
            nodes[side1].left = 0;
            nodes[side1].right = 0;
        } else {
            const double best_error = best.nodes[root].error;
            const double left_error = nodes[side0].error;
            if (best_error < left_error || leaf1.error < best_error - left_error) {
                set_leaf(nodes[side1], leaf1);
            }
            const double bound = best_error - left_error;
            if (best_side1.second != SideBest::none && static_cast<double>(best_side1.error) < bound) {
                const auto j = static_cast<std::size_t>(best_side1.second);
                ones_and(j, counts_b);                                // 11
                subtract(counts1.data(), counts_b.data(), counts_a);  // 10
                const ErrorResult on10 = classification_error(counts_a);
                const ErrorResult on11 = classification_error(counts_b);
                nodes[side1].test = distinct[j];
                nodes[side1].error = on10.error + on11.error;
                set_leaf(nodes[leaf10], on10);
                set_leaf(nodes[leaf11], on11);
            }
            if (nodes[side1].test && leaf1.error < nodes[side1].error) {
                make_side_leaf(nodes, side1, leaf10, leaf1);
            }
        }

        nodes[root].error = nodes[side0].error + nodes[side1].error;
        const double current_error = nodes[root].error;
        if (best.nodes[root].error > current_error) {
            std::swap(best, current);
        }
        if (is_approx_zero(current_error)) {
            break;
        }
    }

    if (std::isinf(best.nodes[root].error)) {
        return std::unexpected(FitError::empty_tree());
    }
    if (parent_error < best.nodes[root].error) {
        return leaf_tree(parent_leaf);
    }
    return best;
}

}  // namespace quorra::algorithms::optimal::depth2::error_minimizer
