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
#include "quorra/algorithms/optimal/depth2/error_minimizer/depth_two_layout.hpp"

namespace quorra::algorithms::optimal::depth2::error_minimizer {

namespace {

using common::is_approx_zero;
using common::errors::classification_error;
using common::errors::ErrorResult;
using common::types::FitError;
using tree::Tree;
using tree::TreeNode;

using layout::leaf00;
using layout::leaf01;
using layout::leaf10;
using layout::leaf11;
using layout::answer;
using layout::keep_better_root;
using layout::leaf_tree;
using layout::make_side_leaf;
using layout::root;
using layout::side0;
using layout::side1;

// out = a - b class by class.
void subtract(const std::uint64_t* a, const std::uint64_t* b, std::vector<std::uint64_t>& out) {
    for (std::size_t c = 0; c < out.size(); ++c) {
        out[c] = a[c] - b[c];
    }
}

// The first position t in [1, n) of the least value of totals[t], and that
// value; `none` when there is no such position.
std::pair<std::uint32_t, std::size_t> first_minimum(const std::uint32_t* totals, std::size_t n, std::uint32_t none) {
    std::uint32_t least = none;
    for (std::size_t t = 1; t < n; ++t) {
        least = std::min(least, totals[t]);
    }
    if (least == none) {
        return {none, 0};
    }
    std::size_t t = 1;
    while (totals[t] != least) {
        ++t;
    }
    return {least, t};
}

// What one root's pass over its later partners reads and updates; position
// t stands for partner i + t.
struct RowPass {
    std::uint32_t minimum;    // min_sup
    std::uint32_t rows;       // n
    std::uint32_t root;       // i
    std::uint32_t support_i;
    const std::uint32_t* support_j;
    std::uint32_t* error0;    // partners' value-0 sides
    std::uint32_t* second0;
    std::uint32_t* error1;    // partners' value-1 sides
    std::uint32_t* second1;
    std::uint32_t* own0;      // the root's value-0 side with each partner
    std::uint32_t* own1;
};

constexpr std::uint32_t mask(bool b) { return std::uint32_t{0} - static_cast<std::uint32_t>(b); }

// The pass of one root over its partners, from each pair's grandchildren's
// errors and 11's support (`pair(t)`). Partner j's minima take this root's
// splits in ascending order of root, so a strict improvement keeps the
// first among equals. No branch and no pointer that may alias another, so
// that the loop runs several partners at a time: a condition is a mask of
// all ones or none, and an invalid split's total is ORed to `none`, all
// ones.
template <typename Pair>
void row_pass(std::size_t len, std::uint32_t minimum, std::uint32_t rows, std::uint32_t root,
              std::uint32_t support_i, const std::uint32_t* __restrict support_j, std::uint32_t* __restrict error0,
              std::uint32_t* __restrict second0, std::uint32_t* __restrict error1,
              std::uint32_t* __restrict second1, std::uint32_t* __restrict own0, std::uint32_t* __restrict own1,
              const Pair& pair) {
    // The arrays read and the arrays written are distinct.
#pragma GCC ivdep
    for (std::size_t t = 1; t < len; ++t) {
        const auto [e11, e10, e01, e00, s11] = pair(t);
        const std::uint32_t s10 = support_i - s11;
        const std::uint32_t s01 = support_j[t] - s11;
        const std::uint32_t s00 = rows - support_i - s01;
        const std::uint32_t v11 = mask(s11 >= minimum);
        const std::uint32_t v10 = mask(s10 >= minimum);
        const std::uint32_t v01 = mask(s01 >= minimum);
        const std::uint32_t v00 = mask(s00 >= minimum);
        const std::uint32_t for1 = (e11 + e01) | ~(v11 & v01);  // partner j's value-1 side
        const std::uint32_t for0 = (e10 + e00) | ~(v10 & v00);  // partner j's value-0 side
        const std::uint32_t better1 = mask(for1 < error1[t]);
        const std::uint32_t better0 = mask(for0 < error0[t]);
        error1[t] = std::min(for1, error1[t]);
        second1[t] = (root & better1) | (second1[t] & ~better1);
        error0[t] = std::min(for0, error0[t]);
        second0[t] = (root & better0) | (second0[t] & ~better0);
        own1[t] = (e11 + e10) | ~(v11 & v10);
        own0[t] = (e01 + e00) | ~(v01 & v00);
    }
}

struct PairErrors {
    std::uint32_t e11, e10, e01, e00, s11;
};

template <typename Pair>
void row_pass(const RowPass& p, std::size_t len, const Pair& pair) {
    row_pass(len, p.minimum, p.rows, p.root, p.support_i, p.support_j, p.error0, p.second0, p.error1, p.second1,
             p.own0, p.own1, pair);
}

}  // namespace

template <bool two_classes>
void MisclassificationSearch::best_splits(std::uint64_t min_sup, std::uint64_t n) {
    const std::size_t k = counts_.size();
    const std::size_t n_classes = counts_.n_classes();
    best0_error_.assign(k, none);
    best0_second_.assign(k, none);
    best1_error_.assign(k, none);
    best1_second_.assign(k, none);
    row0_.resize(k);
    row1_.resize(k);
    if (min_sup > n) {
        return;  // no part can keep min_sup rows
    }
    const auto minimum = static_cast<std::uint32_t>(min_sup);
    const auto rows = static_cast<std::uint32_t>(n);
    const std::uint32_t* supports = counts_.ones_supports();

    for (std::size_t i = 0; i < k; ++i) {
        // Position t stands for partner j = i + t.
        const std::size_t len = k - i;
        const RowPass pass{minimum,
                           rows,
                           static_cast<std::uint32_t>(i),
                           supports[i],
                           supports + i,
                           best0_error_.data() + i,
                           best0_second_.data() + i,
                           best1_error_.data() + i,
                           best1_second_.data() + i,
                           row0_.data(),
                           row1_.data()};
        if constexpr (two_classes) {
            // A leaf's error is its smaller count.
            const std::uint32_t* __restrict m0 = counts_.row(i, 0);
            const std::uint32_t* __restrict m1 = counts_.row(i, 1);
            const std::uint32_t* __restrict ones0 = counts_.ones(0) + i;
            const std::uint32_t* __restrict ones1 = counts_.ones(1) + i;
            const std::uint32_t i0 = ones0[0];
            const std::uint32_t i1 = ones1[0];
            const std::uint32_t rest0 = static_cast<std::uint32_t>(parent_[0]) - i0;  // a_i = 0
            const std::uint32_t rest1 = static_cast<std::uint32_t>(parent_[1]) - i1;
            row_pass(pass, len, [=](std::size_t t) {
                const std::uint32_t b0 = ones0[t] - m0[t];
                const std::uint32_t b1 = ones1[t] - m1[t];
                return PairErrors{std::min(m0[t], m1[t]), std::min(i0 - m0[t], i1 - m1[t]), std::min(b0, b1),
                                  std::min(rest0 - b0, rest1 - b1), m0[t] + m1[t]};
            });
        } else {
            row_pass(pass, len, [&](std::size_t t) {
                std::uint32_t max11 = 0, max10 = 0, max01 = 0, max00 = 0;
                std::uint32_t s11 = 0, sum10 = 0, sum01 = 0, sum00 = 0;
                for (std::size_t c = 0; c < n_classes; ++c) {
                    const std::uint32_t ones_i = counts_.ones(c)[i];
                    const std::uint32_t m = counts_.row(i, c)[t];
                    const std::uint32_t a = ones_i - m;
                    const std::uint32_t b = counts_.ones(c)[i + t] - m;
                    const std::uint32_t z = static_cast<std::uint32_t>(parent_[c]) - ones_i - b;
                    s11 += m;
                    sum10 += a;
                    sum01 += b;
                    sum00 += z;
                    max11 = std::max(max11, m);
                    max10 = std::max(max10, a);
                    max01 = std::max(max01, b);
                    max00 = std::max(max00, z);
                }
                return PairErrors{s11 - max11, sum10 - max10, sum01 - max01, sum00 - max00, s11};
            });
        }
        // This root's own minima: its earlier partners (rows above) came
        // first and win ties.
        for (const bool side1 : {false, true}) {
            const auto [least, t] = first_minimum(side1 ? pass.own1 : pass.own0, len, none);
            std::uint32_t& error = side1 ? pass.error1[0] : pass.error0[0];
            if (least < error) {
                error = least;
                (side1 ? pass.second1[0] : pass.second0[0]) = static_cast<std::uint32_t>(i + t);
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
    // Class counts of the rows with a_i = 1 (and a_j = 1), widened.
    const auto ones = [&](std::size_t i, std::vector<std::uint64_t>& out) {
        for (std::size_t c = 0; c < n_classes; ++c) {
            out[c] = counts_.ones(c)[i];
        }
    };
    const auto both = [&](std::size_t i, std::size_t j, std::vector<std::uint64_t>& out) {
        for (std::size_t c = 0; c < n_classes; ++c) {
            out[c] = counts_.at(i, j, c);
        }
    };

    const Tree blank = Tree::empty_tree(2);
    Tree best = blank;
    Tree current = blank;
    std::vector<std::uint64_t> counts0(n_classes);
    std::vector<std::uint64_t> counts1(n_classes);
    std::vector<std::uint64_t> counts_a(n_classes);
    std::vector<std::uint64_t> counts_b(n_classes);
    std::vector<std::uint64_t> counts_d(n_classes);

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const SplitClass group = classes[i];
        if (!group.first && !group.swapped) {
            continue;
        }
        const std::size_t d = group.distinct;
        std::uint64_t support1 = counts_.ones_supports()[d];
        ones(d, counts_d);
        if (group.swapped) {
            subtract(parent_.data(), counts_d.data(), counts1);
            support1 = n - support1;
        } else {
            counts1 = counts_d;
        }
        // The rows of this root's value-1 side with a_j = 1, as class counts.
        const auto ones_and = [&](std::size_t j, std::vector<std::uint64_t>& out) {
            both(d, j, out);
            if (group.swapped) {
                ones(j, counts_d);
                subtract(counts_d.data(), out.data(), out);
            }
        };
        const std::uint32_t side0_error = group.swapped ? best1_error_[d] : best0_error_[d];
        const std::uint32_t side0_second = group.swapped ? best1_second_[d] : best0_second_[d];
        const std::uint32_t side1_error = group.swapped ? best0_error_[d] : best1_error_[d];
        const std::uint32_t side1_second = group.swapped ? best0_second_[d] : best1_second_[d];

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
            if (side0_second != none && static_cast<double>(side0_error) < bound) {
                const std::size_t j = side0_second;
                ones_and(j, counts_a);
                ones(j, counts_d);
                subtract(counts_d.data(), counts_a.data(), counts_b);  // 01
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
            if (side1_second != none && static_cast<double>(side1_error) < bound) {
                const std::size_t j = side1_second;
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

        if (keep_better_root(best, current)) {
            break;
        }
    }
    return answer(std::move(best), parent_error, parent_leaf);
}

}  // namespace quorra::algorithms::optimal::depth2::error_minimizer
