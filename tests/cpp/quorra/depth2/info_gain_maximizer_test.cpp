// The information-gain depth-2 solver against a gain computation taken
// directly from the rows, its leaf counts against row counts, and the
// fixtures of its dispatch and its empty second-level leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "quorra/algorithms/common/numeric.hpp"
#include "quorra/oracle/brute_force.hpp"
#include "quorra/oracle/columns_data.hpp"
#include "quorra/algorithms/optimal/depth2/count_matrix.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"

namespace {

using quorra::algorithms::common::types::FitError;
using quorra::algorithms::optimal::depth2::CountMatrix;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::InfoGainMaximizer;

using oracle::columns_data;

// Entropy in bits of the rows' classes: h = h - log2(p) * p per class.
double entropy_of(const oracle::Dataset& data, const oracle::Rows& rows) {
    // An empty side therefore adds nothing to the weighted sum in `gain_against`. Second-level
    // sides and leaves can be empty, so this case does come up.
    if (rows.empty()) {
        return 0.0;
    }
    double h = 0.0;
    for (const std::uint64_t c : oracle::class_counts(data, rows)) {
        // A class without rows must be skipped: log2(0) is minus infinity, and multiplied by 0 it
        // would turn the whole sum into NaN. Counts {1, 3} give 0.5 + 0.311 = 0.811 bits.
        if (c > 0) {
            const double p = static_cast<double>(c) / static_cast<double>(rows.size());
            // The scores are compared for exact equality further down, so the form and order of
            // these operations matter: an equivalent formula may round differently in the last
            // bit.
            h = h - std::log2(p) * p;
        }
    }
    return h;
}

// Gain of splitting `rows` into `zero` and `one`, measured against the
// node's entropy and row total.
double gain_against(const oracle::Dataset& data, double node_entropy, double node_total, const oracle::Rows& zero,
                    const oracle::Rows& one) {
    // Both weights are shares of the node's rows, even when `zero` and `one` split only one side
    // of it; they then add up to that side's share, not to 1. `node_total` must not be 0, which
    // callers have to rule out first.
    return node_entropy - ((static_cast<double>(zero.size()) / node_total) * entropy_of(data, zero) +
                           (static_cast<double>(one.size()) / node_total) * entropy_of(data, one));
}

// The best second-level split of one side. `feature` stays unset, and `gain` 0.0, while no split
// of the side has a gain above 0.0.
struct Side {
    std::optional<std::size_t> feature;
    double gain = 0.0;
};

// A root feature with its two sides, indexed by the root feature's value: `sides[0]` for the rows
// at 0, `sides[1]` for those at 1.
struct Expected {
    std::size_t root = 0;
    Side sides[2];
    double score = 0.0;
};

// The depth-two choice from the rows: per side the earliest second-level
// feature of largest gain above 0.0; at the root the earliest candidate of
// largest gain sum above 0.0.
std::optional<Expected> direct_depth_two(const oracle::Dataset& data, const oracle::Rows& rows,
                                         const std::vector<std::size_t>& valid) {
    const double node_entropy = entropy_of(data, rows);
    const double node_total = static_cast<double>(rows.size());
    std::optional<Expected> best;
    double best_score = 0.0;
    for (const std::size_t i : valid) {
        Expected candidate;
        candidate.root = i;
        for (const bool value : {false, true}) {
            // `valid` was computed on the node's rows and support is not checked again within a
            // side, so a second-level split may leave an empty leaf.
            const oracle::Rows side_rows = oracle::select(data, rows, i, value);
            Side& side = candidate.sides[value ? 1 : 0];
            for (const std::size_t j : valid) {
                if (j == i) {
                    continue;
                }
                const double g = gain_against(data, node_entropy, node_total, oracle::select(data, side_rows, j, false),
                                              oracle::select(data, side_rows, j, true));
                // The strict comparison leaves a tie with the feature that comes first in `valid`.
                if (side.feature ? g > side.gain : g > 0.0) {
                    side.feature = j;
                    side.gain = g;
                }
            }
        }
        // Each side's gain starts from the full node entropy H, so the sum is 2H minus the
        // weighted entropy of the four leaves. H is the same for every root, so the ranking is
        // still by leaf entropy.
        candidate.score = candidate.sides[0].gain + candidate.sides[1].gain;
        if (candidate.score > best_score) {
            best = candidate;
            best_score = candidate.score;
        }
    }
    return best;
}

// The depth-one choice: the earliest valid feature of largest gain.
std::size_t direct_depth_one(const oracle::Dataset& data, const oracle::Rows& rows, const std::vector<std::size_t>& valid) {
    const double node_entropy = entropy_of(data, rows);
    const double node_total = static_cast<double>(rows.size());
    // Needs a non-empty `valid`; the oracle test handles the empty case before it calls this.
    std::size_t best = valid.front();
    // Starting below zero lets a gain of 0.0 win, so a feature is chosen even on a pure node. The
    // depth-two choice instead demands a gain above 0.0.
    double best_gain = -1.0;
    for (const std::size_t f : valid) {
        // Without rows the weights would be 0 / 0. Taking 0.0 makes all features tie, and the
        // first valid one is returned.
        const double g = node_total == 0.0 ? 0.0
                                            : gain_against(data, node_entropy, node_total, oracle::select(data, rows, f, false),
                                                           oracle::select(data, rows, f, true));
        if (g > best_gain) {
            best = f;
            best_gain = g;
        }
    }
    return best;
}

// Each random node is solved at both depths and checked against one of four expected outcomes: no
// candidates, a single split, an empty tree, or a full seven-node tree.
TEST(InfoGainMaximizerOracle, ChoosesTheSplitsOfLargestDirectGain) {
    std::mt19937_64 rng(77);
    int depth_two_trees = 0;
    for (int round = 0; round < 400; ++round) {
        const auto [data, min_sup] = oracle::random_case(rng, {.max_rows = 26});
        const std::size_t n_rows = data.n_rows();
        const std::size_t n_features = data.n_features;
        auto cover = oracle::make_cover(data);
        oracle::Rows rows = oracle::all_rows(data);
        // Odd rounds solve the node below the value-0 branch of one feature; `rows` is narrowed in
        // the same way so that the reference sees the same node.
        if (round % 2 == 1 && n_rows > 0) {
            cover.branch_on(2 * (round % n_features));
            rows = oracle::select(data, rows, round % n_features, false);
        }
        // Taken after the branching, so the check after each fit shows that the solver returned
        // the cover to this node and not to the root.
        const std::uint64_t count_before = cover.count();
        const std::vector<std::size_t> valid = oracle::valid_features(data, rows, min_sup);
        InfoGainMaximizer solver;
        for (const std::uint64_t depth : {1U, 2U}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " depth " << depth << " min_sup " << min_sup);
            const auto result = solver.fit(min_sup, depth, cover);
            EXPECT_EQ(cover.count(), count_before);
            if (valid.empty()) {
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error().kind(), FitError::Kind::EmptyCandidates);
                continue;
            }
            // Depth two falls back to a single split when there is no second feature to use, no
            // row, or no entropy left to gain. The purity test uses the library's own tolerance
            // rather than a comparison with 0.
            const bool one_split = depth == 1 || valid.size() == 1 || rows.empty() ||
                                   quorra::algorithms::common::is_approx_zero(entropy_of(data, rows));
            if (one_split) {
                ASSERT_TRUE(result.has_value());
                ASSERT_EQ(result->nodes.size(), 3U);
                EXPECT_EQ(result->nodes[0].test, direct_depth_one(data, rows, valid));
                EXPECT_FALSE(result->nodes[0].score.has_value());
                EXPECT_EQ(oracle::check_node_errors(*result, data, rows), std::nullopt);
                continue;
            }
            const std::optional<Expected> expected = direct_depth_two(data, rows, valid);
            // A root can win on one side alone, as an unset side adds 0.0. With min_sup 0, classes
            // {1, 2} and two constant features, the empty side gains the full entropy and the side
            // with all rows gains 0, so no complete tree is expected.
            if (!expected || !expected->sides[0].feature || !expected->sides[1].feature) {
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error().kind(), FitError::Kind::EmptyTree);
                continue;
            }
            ASSERT_TRUE(result.has_value());
            ++depth_two_trees;
            const auto& n = result->nodes;
            ASSERT_EQ(n.size(), 7U);
            // Nodes are stored in preorder: the root at 0, its value-0 side at 1 with leaves 2 and
            // 3, its value-1 side at 4 with leaves 5 and 6.
            EXPECT_EQ(n[0].test, expected->root);
            EXPECT_EQ(n[1].test, expected->sides[0].feature);
            EXPECT_EQ(n[4].test, expected->sides[1].feature);
            EXPECT_EQ(n[1].score, expected->sides[0].gain);
            EXPECT_EQ(n[4].score, expected->sides[1].gain);
            EXPECT_EQ(n[0].score, expected->score);
            EXPECT_EQ(oracle::check_node_errors(*result, data, rows), std::nullopt);
        }
    }
    // Keeps the test from passing on fallbacks and errors alone; a round adds at most one full
    // tree.
    EXPECT_GT(depth_two_trees, 100);
}

TEST(InfoGainMaximizer, DeducedLeafCountsMatchRowCounts) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 30; ++round) {
        const oracle::Dataset data = oracle::random_dataset(rng, 90, 4, 3);
        auto cover = oracle::make_cover(data);
        // Listing the features in order makes a position in this list equal to the feature number,
        // so `i` and `j` can address both the matrix and the rows.
        const std::vector<std::uint64_t> attributes{0, 1, 2, 3};
        const CountMatrix matrix = CountMatrix::build(cover, attributes);
        const oracle::Rows rows = oracle::all_rows(data);
        const auto parent = oracle::class_counts(data, rows);
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                // Both orders of a pair are checked, which gives 12 ordered pairs with four leaves
                // each, 48 comparisons per round.
                if (i == j) {
                    continue;
                }
                for (const bool vi : {false, true}) {
                    for (const bool vj : {false, true}) {
                        const auto expected =
                            oracle::class_counts(data, oracle::select(data, oracle::select(data, rows, i, vi), j, vj));
                        EXPECT_EQ(InfoGainMaximizer::deduce_leaves_classes_support(matrix, i, vi, j, vj, parent), expected);
                    }
                }
            }
        }
    }
}

TEST(InfoGainMaximizer, SecondLevelLeavesMayBeEmpty) {
    // f1 duplicates f0, so splitting a side of f0 on f1 leaves one leaf
    // without rows: the error function gives it error 0 and the last class.
    const auto data = columns_data({{0, 0, 1, 1}, {0, 0, 1, 1}}, {0, 1, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    const auto result = InfoGainMaximizer().fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    const auto& n = result->nodes;
    ASSERT_EQ(n.size(), 7U);
    // Root f1 would score the same, since the two columns are equal; the earlier one is kept.
    EXPECT_EQ(n[0].test, 0U);
    EXPECT_EQ(n[1].test, 1U);
    EXPECT_EQ(n[4].test, 1U);
    EXPECT_EQ((std::pair{n[3].value, n[3].error}), (std::pair{std::optional(1.0), 0.0}));  // f0 = 0, f1 = 1: no rows
    EXPECT_EQ((std::pair{n[5].value, n[5].error}), (std::pair{std::optional(1.0), 0.0}));  // f0 = 1, f1 = 0: no rows
    // Rows 0 and 1 share a leaf but differ in class, which costs the one error; the value-1 side
    // is pure.
    EXPECT_EQ(n[0].error, 1.0);
    // With node entropy 0.811, side 0 keeps a mixed leaf of half the rows and gains 0.311, while
    // side 1 gains all 0.811: a sum of about 1.123.
    EXPECT_EQ(n[0].score, *n[1].score + *n[4].score);
}

TEST(InfoGainMaximizer, PureNodeGivesADepthOneTreeOnTheLowestValidAttribute) {
    // f0 is constant (invalid with min_sup 1); every row has class 1.
    const auto data = columns_data({{1, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, {1, 1, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    const auto result = InfoGainMaximizer().fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->nodes.size(), 3U);
    // f1 and f2 both gain 0, so the first valid attribute is taken.
    EXPECT_EQ(result->nodes[0].test, 1U);
    EXPECT_EQ(result->nodes[0].error, 0.0);
}

TEST(InfoGainMaximizer, EqualGainsKeepTheLowerAttributeAtDepthOne) {
    const auto data = columns_data({{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}, {0, 0, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    const auto result = InfoGainMaximizer().fit(1, 1, cover);
    ASSERT_TRUE(result.has_value());
    // f0 mixes the classes evenly on both sides and gains 0, so the lower index alone does not
    // win; it only settles the tie at a gain of 1 bit.
    EXPECT_EQ(result->nodes[0].test, 1U);  // f1 and f2 both separate the classes
    EXPECT_EQ(result->nodes[0].error, 0.0);
}

TEST(InfoGainMaximizer, DepthOneLooksAtEveryAttributeWhateverTheCandidates) {
    const auto data = columns_data({{0, 1, 0, 1}, {0, 0, 1, 1}}, {0, 0, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    const std::vector<std::uint64_t> only_f0{0};
    const auto result = InfoGainMaximizer().find_optimal_depth_one_tree(1, cover, only_f0);
    ASSERT_TRUE(result.has_value());
    // f0 gains nothing and f1 gains 1 bit, so f1 is chosen although the list names only f0. The
    // error minimiser's method of the same name does keep to its list.
    EXPECT_EQ(result->nodes[0].test, 1U);
}

TEST(InfoGainMaximizer, DispatchErrors) {
    const auto data = columns_data({{0, 0, 1, 1}, {0, 1, 0, 1}}, {0, 1, 1, 0}, 2);
    auto cover = oracle::make_cover(data);
    InfoGainMaximizer solver;
    EXPECT_EQ(solver.fit(1, 0, cover).error(), FitError::invalid_depth(0));
    EXPECT_EQ(solver.fit(1, 3, cover).error(), FitError::invalid_depth(3));
    // Each side of either feature holds 2 rows, so min_sup 3 rules out both, at either depth.
    EXPECT_EQ(solver.fit(3, 1, cover).error().kind(), FitError::Kind::EmptyCandidates);
    EXPECT_EQ(solver.fit(3, 2, cover).error().kind(), FitError::Kind::EmptyCandidates);
}

TEST(InfoGainMaximizer, NoClassesGivesADepthOneTree) {
    auto data = columns_data({{0, 0, 1, 1}, {0, 1, 0, 1}}, {0, 1, 1, 0}, 2);
    // Without classes the entropy is 0, so the node counts as pure and takes the single-split
    // path. The error minimiser answers the same situation at depth two with EmptyTree.
    data.n_classes = 0;
    auto cover = oracle::make_cover(data);
    const auto result = InfoGainMaximizer().fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->nodes.size(), 3U);
    EXPECT_EQ(result->nodes[0].test, 0U);
    EXPECT_EQ(result->nodes[0].error, 0.0);
}

}  // namespace
