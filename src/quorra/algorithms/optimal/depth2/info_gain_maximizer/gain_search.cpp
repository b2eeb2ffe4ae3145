// The information-gain depth-two search under the misclassification count.
// For distinct positions e < f the four grandchildren of the pair are
//   11: a_e = 1, a_f = 1   the cell M(e, f)
//   10: a_e = 1, a_f = 0   ones(e) - M(e, f)
//   01: a_e = 0, a_f = 1   ones(f) - M(e, f)
//   00: a_e = 0, a_f = 0   parent - ones(e) - ones(f) + M(e, f)
// and they split root e's value-1 side (10 | 11) and value-0 side (00 | 01),
// root f's value-1 side (01 | 11) and value-0 side (00 | 10). A side's gain
// does not depend on which leaf is which, so every side of every root is
// scored from the masses of these four leaves.
//
// Why the distinct candidates give the written search's tree. Candidates
// that cut the node's rows alike (or with the values swapped) give every
// split the same gain, bit for bit, so among them the first in candidate
// order is the one any side keeps, and a later root has the same sum as
// the first and cannot beat it strictly. The one partner the pass does not
// see is a root's own duplicate: the split that leaves the side whole and
// one leaf empty. It is weighed after the pass at its own position: it wins
// over a strictly lower best, or an equal best that comes after it.
//
// The rows' visit order keeps the tie-breaks: root e meets its partners
// below e in the rows before its own, and each row in ascending order, so a
// side holds its close splits in candidate order and, scoring them, keeps
// the first of equal gains, as the written search does. A split further
// than the slack above the least mass has an exact gain below the least
// one's, so it can neither win nor tie; any order of the sums of masses
// stays within the screen's bound.
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/gain_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/heuristics/helpers/scorers.hpp"

namespace quorra::algorithms::optimal::depth2::info_gain_maximizer {

namespace {

using common::errors::classification_error;
using common::errors::ErrorResult;
using common::heuristics::helpers::information_gain;
using common::types::FitError;
using tree::Tree;
using tree::TreeNode;

constexpr std::size_t root = 0;

}  // namespace

void GainSearch::side_counts(std::size_t x, bool value, std::vector<std::uint64_t>& out) const {
    for (std::size_t c = 0; c < out.size(); ++c) {
        const std::uint64_t ones = counts_.ones(c)[x];
        out[c] = value ? ones : parent_[c] - ones;
    }
}

void GainSearch::leaves(std::size_t x, bool value, std::size_t y, std::vector<std::uint64_t>& zero,
                        std::vector<std::uint64_t>& one) const {
    for (std::size_t c = 0; c < zero.size(); ++c) {
        const std::uint64_t both = counts_.at(x, y, c);
        const std::uint64_t ones_x = counts_.ones(c)[x];
        if (value) {
            zero[c] = ones_x - both;
            one[c] = both;
        } else {
            one[c] = counts_.ones(c)[y] - both;
            zero[c] = (parent_[c] - ones_x) - one[c];
        }
    }
}

double GainSearch::exact_gain(std::size_t x, bool value, std::size_t y) {
    leaves(x, value, y, zero_, one_);
    return information_gain(parent_, zero_, one_, entropy_);
}

void GainSearch::offer(Side& side, double mass, std::size_t y) const {
    if (mass > side.limit) {
        return;
    }
    if (mass < side.least) {
        side.least = mass;
        // A split into pure leaves has mass 0 exactly and any other at
        // least 2 less the table's error, which is below the slack: with
        // a slack below 1, mass 0 is a pure split. Its gain is the
        // node's entropy, which no split exceeds, so no later one wins.
        side.limit = mass == 0.0 && slack_ < 1.0 ? -std::numeric_limits<double>::infinity() : mass + slack_;
        if (side.size <= held) {
            std::uint32_t kept = 0;
            for (std::uint32_t k = 0; k < side.size; ++k) {
                if (side.masses[k] <= mass + slack_) {
                    side.masses[kept] = side.masses[k];
                    side.partners[kept] = side.partners[k];
                    ++kept;
                }
            }
            side.size = kept;
        }
    }
    if (side.size < held) {
        side.masses[side.size] = mass;
        side.partners[side.size] = static_cast<std::uint32_t>(y);
    }
    side.size = std::min<std::uint32_t>(side.size + 1, held + 1);
}

void GainSearch::resolve(std::size_t x, bool value, const double* table) {
    Side& side = sides_[value ? 1 : 0][x];
    // In candidate order, the first strict improvement over 0.0. A split
    // whose mass exceeds the least by more than the slack has an exact gain
    // below the least one's, so it can neither win nor tie.
    const double limit = side.least + slack_;
    double best = 0.0;
    std::uint32_t partner = none;
    if (side.size <= held) {
        for (std::uint32_t k = 0; k < side.size; ++k) {
            if (side.masses[k] > limit) {
                continue;
            }
            const double gain = exact_gain(x, value, side.partners[k]);
            if (gain > best) {
                best = gain;
                partner = side.partners[k];
            }
        }
    } else {
        // Too many splits came close: all of them again, scoring exactly
        // only what the least mass and the best so far let through.
        double bound = screen_.bound(best);
        for (std::size_t y = 0; y < counts_.size(); ++y) {
            if (y == x) {
                continue;
            }
            leaves(x, value, y, zero_, one_);
            std::uint64_t n_zero = 0, n_one = 0;
            double mass = 0.0;
            for (std::size_t c = 0; c < zero_.size(); ++c) {
                n_zero += zero_[c];
                n_one += one_[c];
                mass -= table[zero_[c]] + table[one_[c]];
            }
            mass += table[n_zero] + table[n_one];
            if (mass > limit || mass > bound) {
                continue;
            }
            const double gain = information_gain(parent_, zero_, one_, entropy_);
            if (gain > best) {
                best = gain;
                bound = screen_.bound(gain);
                partner = static_cast<std::uint32_t>(y);
            }
        }
    }
    side.gain = best;
    side.partner = partner;
}

template <bool two_classes>
void GainSearch::pair_pass(const double* table) {
    const std::size_t m = counts_.size();
    const std::uint32_t* supports = counts_.ones_supports();
    std::uint32_t n = 0;
    for (const std::uint64_t c : parent_) {
        n += static_cast<std::uint32_t>(c);
    }
    Side* const side0 = sides_[0].data();
    Side* const side1 = sides_[1].data();
    const std::size_t n_present = present_.size();
    std::vector<const std::uint32_t*>& row = row_;
    std::vector<const std::uint32_t*>& ones = ones_;
    row.resize(n_present);
    ones.resize(n_present);
    for (std::size_t k = 0; k < n_present; ++k) {
        ones[k] = counts_.ones(present_[k]);
    }

    for (std::size_t e = 0; e < m; ++e) {
        const std::size_t len = m - e;
        const std::uint32_t support_e = supports[e];
        for (std::size_t k = 0; k < n_present; ++k) {
            row[k] = counts_.row(e, present_[k]);
        }
        for (std::size_t t = 1; t < len; ++t) {
            const std::size_t f = e + t;
            double m11, m10, m01, m00;  // the leaves' masses n log2 n - sum c log2 c
            if constexpr (two_classes) {
                const std::uint32_t x0 = row[0][t], x1 = row[1][t];
                const std::uint32_t a0 = ones[0][e] - x0, a1 = ones[1][e] - x1;
                const std::uint32_t b0 = ones[0][f] - x0, b1 = ones[1][f] - x1;
                const std::uint32_t z0 = static_cast<std::uint32_t>(parent_[0]) - ones[0][e] - b0;
                const std::uint32_t z1 = static_cast<std::uint32_t>(parent_[1]) - ones[1][e] - b1;
                m11 = table[x0 + x1] - table[x0] - table[x1];
                m10 = table[a0 + a1] - table[a0] - table[a1];
                m01 = table[b0 + b1] - table[b0] - table[b1];
                m00 = table[z0 + z1] - table[z0] - table[z1];
            } else {
                m11 = m10 = m01 = m00 = 0.0;
                std::uint32_t n11 = 0, n01 = 0;
                for (std::size_t k = 0; k < n_present; ++k) {
                    const std::uint32_t x = row[k][t];
                    const std::uint32_t ones_e = ones[k][e];
                    const std::uint32_t a = ones_e - x;
                    const std::uint32_t b = ones[k][f] - x;
                    const std::uint32_t z = static_cast<std::uint32_t>(parent_[present_[k]]) - ones_e - b;
                    n11 += x;
                    n01 += b;
                    m11 -= table[x];
                    m10 -= table[a];
                    m01 -= table[b];
                    m00 -= table[z];
                }
                m11 += table[n11];
                m10 += table[support_e - n11];
                m01 += table[n01];
                m00 += table[n - support_e - n01];
            }
            offer(side1[e], m10 + m11, f);
            offer(side0[e], m00 + m01, f);
            offer(side1[f], m01 + m11, e);
            offer(side0[f], m00 + m10, e);
        }
    }
}

FitResult GainSearch::run(const cover::Cover& cover, std::span<const std::uint64_t> candidates,
                          std::span<const std::uint64_t> parent, double parent_entropy,
                          const EntropyMassTable& table) {
    // Gains depend only on the parts a candidate makes, so candidates are
    // grouped whatever the minimum support, empty parts included.
    splits_.group(cover, candidates);
    const std::span<const std::uint64_t> distinct = splits_.distinct();
    const std::span<const SplitClass> classes = splits_.classes();
    const std::size_t m = distinct.size();
    counts_.build(cover, distinct);
    parent_.assign(parent.begin(), parent.end());
    const std::size_t n_classes = parent_.size();
    present_.clear();
    for (std::size_t c = 0; c < n_classes; ++c) {
        if (parent_[c] > 0) {
            present_.push_back(static_cast<std::uint32_t>(c));
        }
    }
    std::uint64_t rows = 0;
    for (const std::uint64_t c : parent_) {
        rows += c;
    }
    entropy_ = parent_entropy;
    screen_ = GainScreen(rows, n_classes, parent_entropy);
    slack_ = screen_.slack();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const Side start{infinity, infinity, 0.0, none, 0, {}, {}};
    sides_[0].assign(m, start);
    sides_[1].assign(m, start);
    zero_.resize(n_classes);
    one_.resize(n_classes);

    first_.assign(m, none);
    second_.assign(m, none);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::uint32_t d = classes[i].distinct;
        if (first_[d] == none) {
            first_[d] = static_cast<std::uint32_t>(i);
        } else if (second_[d] == none) {
            second_[d] = static_cast<std::uint32_t>(i);
        }
    }

    const double* masses = table.data();
    if (n_classes == 2) {
        pair_pass<true>(masses);
    } else {
        pair_pass<false>(masses);
    }
    for (std::size_t r = 0; r < m; ++r) {
        resolve(r, false, masses);
        resolve(r, true, masses);
    }

    // Each root's own duplicate, the split that leaves a side whole.
    for (std::size_t r = 0; r < m; ++r) {
        if (second_[r] == none) {
            continue;
        }
        for (const bool value : {false, true}) {
            Side& side = sides_[value ? 1 : 0][r];
            side_counts(r, value, zero_);
            std::uint64_t total = 0;
            double mass = 0.0;
            for (const std::uint64_t c : zero_) {
                total += c;
                mass -= masses[c];
            }
            mass += masses[total];
            // An equal gain may win here, so the bound must let ties through.
            if (mass > screen_.tie_bound(side.gain)) {
                continue;
            }
            std::fill(one_.begin(), one_.end(), 0);
            const double gain = information_gain(parent_, zero_, one_, entropy_);
            if (gain > side.gain || (side.partner != none && gain == side.gain && second_[r] < first_[side.partner])) {
                side.gain = gain;
                side.partner = static_cast<std::uint32_t>(r);
            }
        }
    }

    std::size_t winner = m;
    double best_score = 0.0;
    for (std::size_t r = 0; r < m; ++r) {
        const double score = sides_[0][r].gain + sides_[1][r].gain;
        if (score > best_score) {
            best_score = score;
            winner = r;
        }
    }
    if (winner == m) {
        return std::unexpected(FitError::empty_tree());
    }

    Tree best = Tree::empty_tree(2);
    std::vector<TreeNode>& nodes = best.nodes;
    nodes[root].test = distinct[winner];
    for (const bool value : {false, true}) {
        const Side& side = sides_[value ? 1 : 0][winner];
        if (side.partner == none) {
            continue;  // no split taken: the side stays blank
        }
        std::uint64_t attribute = 0;
        if (side.partner == winner) {
            // The duplicate sends the whole side to one leaf: the value-0
            // one when it reads the side's value, swapped or not.
            const std::size_t q = second_[winner];
            attribute = candidates[q];
            side_counts(winner, value, zero_);
            std::fill(one_.begin(), one_.end(), 0);
            if (value != classes[q].swapped) {
                std::swap(zero_, one_);
            }
        } else {
            attribute = distinct[side.partner];
            leaves(winner, value, side.partner, zero_, one_);
        }
        const std::size_t s = value ? 4 : 1;
        const ErrorResult on_zero = classification_error(zero_);
        const ErrorResult on_one = classification_error(one_);
        nodes[s].test = attribute;
        nodes[s].error = on_zero.error + on_one.error;
        nodes[s].score = side.gain;
        set_leaf(nodes[s + 1], on_zero);
        set_leaf(nodes[s + 2], on_one);
    }
    nodes[root].error = nodes[1].error + nodes[4].error;
    nodes[root].score = nodes[1].score.value_or(0.0) + nodes[4].score.value_or(0.0);
    if (std::isinf(nodes[root].error)) {
        return std::unexpected(FitError::empty_tree());
    }
    return best;
}

}  // namespace quorra::algorithms::optimal::depth2::info_gain_maximizer
