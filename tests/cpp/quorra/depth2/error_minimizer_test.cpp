// The error-minimising depth-2 solver: optimal against brute force on many
// small random data sets, node errors against routed rows, and hand-traced
// fixtures for its bounds, its tie-breaks and its order of error calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "quorra/depth2/recording_error.hpp"
#include "quorra/depth2/repeated_features.hpp"
#include "quorra/oracle/brute_force.hpp"
#include "quorra/oracle/columns_data.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"

namespace {

using depth2_testing::CallLog;
using depth2_testing::Counts;
using depth2_testing::RecordingError;
using quorra::algorithms::common::types::FitError;
using quorra::algorithms::optimal::depth2::error_minimizer::ErrorMinimizer;
using quorra::tree::Tree;

using oracle::columns_data;

// Six rows, two features, two classes; every row-level count is small
// enough to trace by hand.
oracle::Dataset traced_data() {
    return columns_data({{0, 0, 0, 1, 1, 1}, {0, 1, 1, 0, 1, 0}}, {0, 1, 0, 1, 1, 0}, 2);
}

// Checks a solve against the brute force, under misclassification plus
// `cost` per leaf: no valid split gives EmptyCandidates; no tree only where
// no split beats the node's leaf; otherwise the best of the node's leaf and
// its best split, with node errors that the routed rows reproduce. Returns
// the best split's error when the solve gave a tree.
std::optional<double> expect_brute_force_optimum(const quorra::algorithms::optimal::depth2::FitResult& result,
                                                 const oracle::Dataset& data, const oracle::Rows& rows,
                                                 std::uint64_t depth, std::uint64_t min_sup, double cost) {
    const double leaf = oracle::misclassification(data, rows) + cost;
    const std::optional<double> split = oracle::optimal_split_error(data, rows, depth, min_sup, cost);
    if (!split) {
        EXPECT_FALSE(result.has_value());
        if (!result) {
            EXPECT_EQ(result.error().kind(), FitError::Kind::EmptyCandidates);
        }
        return std::nullopt;
    }
    if (!result) {
        EXPECT_EQ(result.error().kind(), FitError::Kind::EmptyTree);
        EXPECT_EQ(depth, 2U);
        EXPECT_GE(*split, leaf);
        return std::nullopt;
    }
    EXPECT_EQ(result->nodes[0].error, std::min(leaf, *split));
    EXPECT_EQ(oracle::check_node_errors(*result, data, rows, cost), std::nullopt);
    return split;
}

TEST(ErrorMinimizerOracle, ReachesTheBruteForceOptimumAndReportsRoutedErrors) {
    std::mt19937_64 rng(2024);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        const auto [data, min_sup] = oracle::random_case(rng, {.max_min_sup = 5});
        const std::size_t n_rows = data.n_rows();
        const std::size_t n_features = data.n_features;

        auto cover = oracle::make_cover(data);
        oracle::Rows rows = oracle::all_rows(data);
        // Half of the rounds solve a node below the root of the cover.
        if (round % 2 == 1 && n_rows > 0) {
            const std::size_t f = round % n_features;
            const bool value = (round / 2) % 2 == 1;
            cover.branch_on(2 * f + (value ? 1 : 0));
            rows = oracle::select(data, rows, f, value);
        }
        const std::uint64_t count_before = cover.count();
        const std::size_t history_before = cover.history().size();

        ErrorMinimizer solver;
        for (const std::uint64_t depth : {1U, 2U}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " depth " << depth << " min_sup " << min_sup);
            const auto result = solver.fit(min_sup, depth, cover);
            EXPECT_EQ(cover.count(), count_before);
            EXPECT_EQ(cover.history().size(), history_before);
            if (!expect_brute_force_optimum(result, data, rows, depth, min_sup, 0.0)) {
                continue;
            }
            ++compared;
            EXPECT_FALSE(result->nodes[0].score.has_value());
            EXPECT_FALSE(result->nodes[0].value.has_value());
            const bool two_levels = depth == 2 && oracle::valid_features(data, rows, min_sup).size() >= 2;
            const std::size_t expected_nodes = two_levels ? 7 : 3;
            EXPECT_EQ(result->nodes.size(), expected_nodes);
        }
    }
    EXPECT_GT(compared, 300);  // the random cases must mostly reach a comparison
}

// The native misclassification count is searched under tighter bounds than
// any other error function; through a wrapper the same count takes the
// written bounds. The two must give the same tree, node for node, on data
// where good trees turn up early (labels from two features, some noise) as
// well as on noise, over several words of rows and nodes below the root.
TEST(ErrorMinimizerOracle, NativeCountGivesTheTreeOfTheWrittenBounds) {
    std::mt19937_64 rng(77);
    ErrorMinimizer native;
    ErrorMinimizer wrapped(std::make_unique<RecordingError>(std::make_shared<CallLog>()));
    int trees = 0;
    for (int round = 0; round < 300; ++round) {
        auto [data, min_sup] = oracle::random_case(
            rng, {.max_rows = 300, .min_features = 2, .max_features = 12, .min_density = 0.1, .max_density = 0.9,
                  .max_min_sup = 6});
        const std::size_t n_rows = data.n_rows();
        const std::size_t n_features = data.n_features;
        const std::size_t n_classes = data.n_classes;
        if (round % 2 == 0) {
            const std::size_t f = round % n_features;
            const std::size_t g = (round / 2 + 1) % n_features;
            std::bernoulli_distribution noise(0.1);
            for (std::size_t r = 0; r < n_rows; ++r) {
                if (!noise(rng)) {
                    data.labels[r] = (data.rows[r][f] ^ data.rows[r][g]) % n_classes;
                }
            }
        }
        auto cover = oracle::make_cover(data);
        if (round % 3 == 1 && n_rows > 0) {
            cover.branch_on(2 * (round % n_features) + 1);
        }
        for (const std::uint64_t depth : {1U, 2U}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " depth " << depth << " min_sup " << min_sup);
            const auto fast = native.fit(min_sup, depth, cover);
            const auto written = wrapped.fit(min_sup, depth, cover);
            ASSERT_EQ(fast.has_value(), written.has_value());
            if (!fast) {
                EXPECT_EQ(fast.error().kind(), written.error().kind());
                continue;
            }
            ++trees;
            EXPECT_EQ(*fast, *written);
        }
    }
    EXPECT_GT(trees, 400);
}

// Binarised data repeats tests: copies of a feature, its negation, and
// features that agree with one only on the rows of a node. The native count
// scores one test per group of such tests; the tree must still be the one
// the written search picks among all of them, node for node, root
// candidates that negate an earlier one included, at the root and below it.
TEST(ErrorMinimizerOracle, NativeCountWithCopiedAndNegatedFeaturesGivesTheWrittenTree) {
    std::mt19937_64 rng(2024);
    ErrorMinimizer native;
    ErrorMinimizer wrapped(std::make_unique<RecordingError>(std::make_shared<CallLog>()));
    int trees = 0;
    for (int round = 0; round < 1500; ++round) {
        // Mostly few rows, where one side of a split is often pure; some
        // sets over several words.
        const std::size_t max_rows = round % 5 == 0 ? 200 : 24;
        auto [data, min_sup] = oracle::random_case(
            rng, {.min_rows = 1, .max_rows = max_rows, .min_features = 2, .max_features = 6, .max_min_sup = 3});
        depth2_testing::add_repeated_features(rng, data, 1, 6);
        auto cover = oracle::make_cover(data);
        if (round % 2 == 1) {
            cover.branch_on(2 * (round % data.n_features) + (round % 4 == 1 ? 1 : 0));
        }
        for (const std::uint64_t depth : {1U, 2U}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " depth " << depth << " min_sup " << min_sup);
            const auto fast = native.fit(min_sup, depth, cover);
            const auto written = wrapped.fit(min_sup, depth, cover);
            ASSERT_EQ(fast.has_value(), written.has_value());
            if (!fast) {
                EXPECT_EQ(fast.error().kind(), written.error().kind());
                continue;
            }
            ++trees;
            EXPECT_EQ(*fast, *written);
        }
    }
    EXPECT_GT(trees, 1500);
}

// Misclassification plus a cost per leaf, the usual sparsity penalty: a
// split may cost more than its leaf, so the best answer of a side or of the
// whole node may be a leaf where a split is allowed.
ErrorMinimizer leaf_cost_solver(double cost, std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) {
    const auto penalized = [cost](std::span<const std::uint64_t> counts) {
        const auto [error, prediction] = quorra::algorithms::common::errors::classification_error(counts);
        return depth2_testing::ErrorResult{error + cost, prediction};
    };
    return ErrorMinimizer(std::make_unique<RecordingError>(std::move(log), penalized));
}

TEST(ErrorMinimizerOracle, ACostPerLeafReachesTheBruteForceOptimumLeavesIncluded) {
    std::mt19937_64 rng(77);
    int compared = 0;
    int leaf_answers = 0;
    int leaf_sides = 0;
    for (int round = 0; round < 600; ++round) {
        const auto [data, min_sup] = oracle::random_case(rng, {.max_rows = 24, .max_classes = 3, .max_min_sup = 3});
        const std::size_t n_rows = data.n_rows();
        const double cost = static_cast<double>(std::uniform_int_distribution<int>(1, 6)(rng)) / 2.0;

        auto cover = oracle::make_cover(data);
        const oracle::Rows rows = oracle::all_rows(data);
        const double leaf = oracle::misclassification(data, rows) + cost;
        ErrorMinimizer solver = leaf_cost_solver(cost);
        for (const std::uint64_t depth : {1U, 2U}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " depth " << depth << " min_sup " << min_sup
                                            << " cost " << cost);
            const auto result = solver.fit(min_sup, depth, cover);
            EXPECT_EQ(cover.count(), n_rows);
            const std::optional<double> split = expect_brute_force_optimum(result, data, rows, depth, min_sup, cost);
            if (!split) {
                continue;
            }
            ++compared;
            if (leaf < *split) {
                ++leaf_answers;
                ASSERT_EQ(result->nodes.size(), 1U);
                EXPECT_TRUE(result->nodes[0].value.has_value());
            } else {
                EXPECT_TRUE(result->nodes[0].test.has_value());  // a tie keeps the split
                for (const auto& node : result->nodes) {
                    leaf_sides += node.test.has_value() || !node.has_children() ? 0 : 1;
                }
            }
        }
    }
    EXPECT_GT(compared, 600);
    EXPECT_GT(leaf_answers, 50);  // the node's own leaf wins often enough to be tested
    EXPECT_GT(leaf_sides, 50);    // and so does a side's leaf below a split root
}

// The traced data with a cost c per leaf. Root f0: each side has leaf error
// 1 + c and its best split 1 + 2c, so both sides stay leaves and the tree
// costs 2 + 2c against the root's leaf 3 + c.
TEST(ErrorMinimizer, ACostPerLeafTurnsSidesAndThenTheRootIntoLeaves) {
    struct Case {
        double cost;
        double error;
        bool root_split;
    };
    for (const Case& c : {Case{0.5, 3.0, true}, Case{1.0, 4.0, true} /* a tie keeps the split */,
                          Case{2.0, 5.0, false}}) {
        SCOPED_TRACE(testing::Message() << "cost " << c.cost);
        auto log = std::make_shared<CallLog>();
        ErrorMinimizer solver = leaf_cost_solver(c.cost, log);
        auto cover = oracle::make_cover(traced_data());
        const auto result = solver.fit(1, 2, cover);
        ASSERT_TRUE(result.has_value());
        const auto& n = result->nodes;
        EXPECT_EQ(n[0].error, c.error);
        if (!c.root_split) {
            ASSERT_EQ(n.size(), 1U);
            EXPECT_EQ(n[0].value, 1.0);  // classes 3 and 3: the last one
            EXPECT_FALSE(n[0].test.has_value());
        } else {
            ASSERT_EQ(n.size(), 7U);
            EXPECT_EQ(n[0].test, 0U);
            for (const std::size_t side : {1U, 4U}) {
                EXPECT_FALSE(n[side].test.has_value());
                EXPECT_EQ(n[side].error, 1.0 + c.cost);
                EXPECT_TRUE(n[side].value.has_value());
                // The unused grandchildren hold nothing a reader could take for a leaf.
                EXPECT_FALSE(n[side + 1].value.has_value());
                EXPECT_FALSE(n[side + 2].value.has_value());
            }
        }
        EXPECT_EQ(log->size(), 13U);  // weighing the leaves makes no call of its own
    }
}

// A leaf-making answer must not cost a user's error function a call inside
// the search: at depth one the node's own leaf is scored once, after every
// split.
TEST(ErrorMinimizer, DepthOneWeighsTheNodeLeafLast) {
    for (const double cost : {0.5, 3.0}) {
        auto log = std::make_shared<CallLog>();
        ErrorMinimizer solver = leaf_cost_solver(cost, log);
        auto cover = oracle::make_cover(traced_data());
        const auto result = solver.fit(1, 1, cover);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*log, (CallLog{{2, 1}, {1, 2}, {2, 1}, {1, 2}, {3, 3}}));
        // Splits cost 2 + 2c, the leaf 3 + c.
        EXPECT_EQ(result->nodes[0].error, std::min(2.0 + 2.0 * cost, 3.0 + cost));
        EXPECT_EQ(result->nodes.size(), cost < 1.0 ? 3U : 1U);
    }
}

TEST(ErrorMinimizer, InvalidDepthsCarryTheDepth) {
    auto cover = oracle::make_cover(traced_data());
    ErrorMinimizer solver;
    for (const std::uint64_t depth : {0U, 3U, 17U}) {
        const auto result = solver.fit(1, depth, cover);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), FitError::invalid_depth(depth));
    }
    EXPECT_EQ(solver.fit(1, 3, cover).error().message(), "Invalid depth: 3");
}

TEST(ErrorMinimizer, NoValidAttributeGivesEmptyCandidates) {
    auto cover = oracle::make_cover(traced_data());
    ErrorMinimizer solver;
    for (const std::uint64_t depth : {1U, 2U}) {
        const auto result = solver.fit(4, depth, cover);  // every side holds 3 rows
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), FitError::Kind::EmptyCandidates);
    }
}

TEST(ErrorMinimizer, OneValidAttributeAtDepthTwoGivesADepthOneTree) {
    // f1 has a single row at 1, so with min_sup 2 only f0 can split.
    auto cover = oracle::make_cover(columns_data({{0, 0, 1, 1}, {0, 0, 0, 1}}, {0, 1, 1, 1}, 2));
    const auto result = ErrorMinimizer().fit(2, 2, cover);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->nodes.size(), 3U);
    EXPECT_EQ(result->nodes[0].test, 0U);
    EXPECT_EQ(result->nodes[0].error, 1.0);
}

// The full trace of a depth-two search: which counts the error function
// sees, in which order, and the tree that results.
TEST(ErrorMinimizer, DepthTwoCallOrderAndTree) {
    auto log = std::make_shared<CallLog>();
    ErrorMinimizer solver(std::make_unique<RecordingError>(log));
    auto cover = oracle::make_cover(traced_data());
    const auto result = solver.fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    const CallLog expected = {
        {3, 3},                                  // the parent, once
        {2, 1}, {1, 1}, {1, 0}, {1, 2}, {1, 1}, {0, 1},  // root f0: C0, (C01, C00), C1, (C10, C11)
        {2, 1}, {1, 1}, {1, 0}, {1, 2}, {1, 1}, {0, 1},  // root f1, the same cells by symmetry
    };
    EXPECT_EQ(*log, expected);
    const auto& n = result->nodes;
    ASSERT_EQ(n.size(), 7U);
    EXPECT_EQ(n[0].test, 0U);
    EXPECT_EQ(n[0].error, 2.0);
    EXPECT_EQ(n[1].test, 1U);
    EXPECT_EQ(n[1].error, 1.0);
    EXPECT_EQ(n[1].value, 0.0);  // the side's leaf prediction stays on the split node
    EXPECT_EQ(n[4].test, 1U);
    EXPECT_EQ(n[4].value, 1.0);
    EXPECT_EQ((std::pair{n[2].value, n[2].error}), (std::pair{std::optional(0.0), 0.0}));
    EXPECT_EQ((std::pair{n[3].value, n[3].error}), (std::pair{std::optional(1.0), 1.0}));
    EXPECT_EQ((std::pair{n[5].value, n[5].error}), (std::pair{std::optional(1.0), 1.0}));
    EXPECT_EQ((std::pair{n[6].value, n[6].error}), (std::pair{std::optional(1.0), 0.0}));
}

// The native misclassification count needs no leaf call (no split of it
// costs more than its leaf); any other function, even one that computes the
// same numbers, gets the parent's counts once at the end.
TEST(ErrorMinimizer, DepthOneCallsLeftThenRightAndTheParentLast) {
    auto log = std::make_shared<CallLog>();
    ErrorMinimizer solver(std::make_unique<RecordingError>(log));
    auto cover = oracle::make_cover(traced_data());
    const auto result = solver.fit(1, 1, cover);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*log, (CallLog{{2, 1}, {1, 2}, {2, 1}, {1, 2}, {3, 3}}));
    EXPECT_EQ(result->nodes[0].test, 0U);  // equal totals: the earlier attribute
    EXPECT_EQ(result->nodes[0].error, 2.0);
}

// A concave error function (the square root of the row count) makes every
// split cost more than its leaf. The value-0 side still searches every split
// below the parent's leaf error, and the value-1 side every one below the
// best tree's error (the same calls as ever), but each side then keeps its
// cheaper leaf, and the node itself its leaf.
TEST(ErrorMinimizer, ConcaveErrorSearchesEverySplitAndKeepsTheLeaf) {
    auto log = std::make_shared<CallLog>();
    const auto root_of_total = [](std::span<const std::uint64_t> counts) {
        std::uint64_t total = 0;
        for (const auto c : counts) {
            total += c;
        }
        return depth2_testing::ErrorResult{std::sqrt(static_cast<double>(total)), 0.0};
    };
    ErrorMinimizer solver(std::make_unique<RecordingError>(log, root_of_total));
    auto cover = oracle::make_cover(traced_data());
    const auto result = solver.fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    // Sides of 3 rows cost sqrt(3) as leaves, sqrt(2) + 1 split; the tree
    // 2 sqrt(3) is above the node's leaf sqrt(6).
    const auto& n = result->nodes;
    ASSERT_EQ(n.size(), 1U);
    EXPECT_FALSE(n[0].test.has_value());
    EXPECT_EQ(n[0].error, std::sqrt(6.0));
    EXPECT_EQ(n[0].value, 0.0);
    EXPECT_EQ(log->size(), 13U);  // no pair is pruned before its second leaf
}

TEST(ErrorMinimizer, ZeroErrorTreeEndsTheSearch) {
    // f0 is the label itself; f1 and f2 are noise. Root f0 gives error 0,
    // so root candidates f1 and f2 are never tried.
    const auto data = columns_data({{0, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 0, 1}, {1, 1, 0, 0, 1, 0}}, {0, 0, 0, 1, 1, 1}, 2);
    auto log = std::make_shared<CallLog>();
    ErrorMinimizer solver(std::make_unique<RecordingError>(log));
    auto cover = oracle::make_cover(data);
    const auto result = solver.fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->nodes[0].test, 0U);
    EXPECT_EQ(result->nodes[0].error, 0.0);
    // The parent, C0, the first pair of side 0 (error 0 ends the side), C1,
    // the first pair of side 1.
    EXPECT_EQ(log->size(), 7U);
    EXPECT_EQ(result->nodes[1].test, 1U);  // the side split although its leaf was pure
}

TEST(ErrorMinimizer, TiesKeepTheEarlierAttribute) {
    // f1 duplicates f0 and f3 duplicates f2: equal totals at the root and at
    // the second level.
    const std::vector<int> a{0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<int> b{0, 1, 0, 1, 0, 1, 0, 1};
    const auto data = columns_data({a, a, b, b}, {0, 1, 1, 1, 0, 0, 0, 1}, 2);
    auto cover = oracle::make_cover(data);
    ErrorMinimizer solver;
    const auto one = solver.fit(1, 1, cover);
    ASSERT_TRUE(one.has_value());
    const auto two = solver.fit(1, 2, cover);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->nodes[0].test, 0U);
    EXPECT_EQ(two->nodes[1].test, 2U);
    EXPECT_EQ(two->nodes[4].test, 2U);
    EXPECT_EQ(two->nodes[0].error, 2.0);
    EXPECT_EQ(one->nodes[0].test, 0U);  // all four attributes total 2
}

TEST(ErrorMinimizer, MinSupportZeroTakesConstantFeaturesAndEmptySides) {
    // f0 is 1 on every row, f1 is 0 on every row: neither splits anything.
    const auto data = columns_data({{1, 1, 1}, {0, 0, 0}}, {0, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    ErrorMinimizer solver;
    const auto one = solver.fit(0, 1, cover);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->nodes[0].test, 0U);
    EXPECT_EQ(one->nodes[1].error, 0.0);  // the empty side, last class predicted
    EXPECT_EQ(one->nodes[1].value, 1.0);
    EXPECT_EQ(one->nodes[0].error, 1.0);
    EXPECT_EQ(solver.fit(1, 1, cover).error().kind(), FitError::Kind::EmptyCandidates);
    const auto two = solver.fit(0, 2, cover);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->nodes.size(), 7U);
    EXPECT_EQ(two->nodes[0].error, 1.0);
    EXPECT_EQ(oracle::check_node_errors(*two, data, oracle::all_rows(data)), std::nullopt);
}

TEST(ErrorMinimizer, PureNodeWithOnlySplittableSidesGivesEmptyTree) {
    // Every row of class 1: E_P is 0, no split is below it, so every root
    // candidate keeps an infinite value-0 side.
    const auto data = columns_data({{0, 0, 1, 1}, {0, 1, 0, 1}}, {1, 1, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    const auto result = ErrorMinimizer().fit(1, 2, cover);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), FitError::Kind::EmptyTree);
    EXPECT_EQ(result.error().message(), "Search produced an empty tree");
}

TEST(ErrorMinimizer, PureNodeWithASmallValueZeroSideKeepsThatCandidate) {
    // f0 leaves one row on its value-0 side: too small to split with
    // min_sup 1, so that side is a leaf and the candidate competes.
    const auto data = columns_data({{0, 1, 1, 1}, {0, 0, 1, 1}}, {1, 1, 1, 1}, 2);
    auto cover = oracle::make_cover(data);
    const auto result = ErrorMinimizer().fit(1, 2, cover);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->nodes[0].test, 0U);
    EXPECT_EQ(result->nodes[0].error, 0.0);
    EXPECT_EQ(result->nodes[1].left, 0U);  // a leaf for lack of support loses its links
    EXPECT_EQ(result->nodes[1].right, 0U);
}

TEST(ErrorMinimizer, NoClassesGivesEmptyTreeAtDepthTwo) {
    auto data = traced_data();
    data.n_classes = 0;
    auto cover = oracle::make_cover(data);
    ErrorMinimizer solver;
    EXPECT_EQ(solver.fit(1, 2, cover).error().kind(), FitError::Kind::EmptyTree);
    const auto one = solver.fit(1, 1, cover);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->nodes[0].error, 0.0);
}

TEST(ErrorMinimizer, DepthOneOverGivenCandidates) {
    auto cover = oracle::make_cover(traced_data());
    ErrorMinimizer solver;
    const std::vector<std::uint64_t> only_f1{1};
    const auto result = solver.find_optimal_depth_one_tree(1, cover, only_f1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->nodes[0].test, 1U);
    const std::vector<std::uint64_t> none{};
    EXPECT_EQ(solver.find_optimal_depth_one_tree(1, cover, none).error().kind(), FitError::Kind::EmptyCandidates);
}

TEST(ErrorMinimizer, InfiniteErrorsGiveEmptyTree) {
    auto log = std::make_shared<CallLog>();
    const auto failing = [](std::span<const std::uint64_t>) {
        return depth2_testing::ErrorResult{std::numeric_limits<double>::infinity(), 0.0};
    };
    ErrorMinimizer solver(std::make_unique<RecordingError>(log, failing));
    auto cover = oracle::make_cover(traced_data());
    EXPECT_EQ(solver.fit(1, 1, cover).error().kind(), FitError::Kind::EmptyTree);
    EXPECT_EQ(solver.fit(1, 2, cover).error().kind(), FitError::Kind::EmptyTree);
}

}  // namespace
