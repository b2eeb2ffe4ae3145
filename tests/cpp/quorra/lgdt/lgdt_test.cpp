// The LGDT search: hand-checked trees at depths 1 to 3 (grafts, merges, a
// cascade to one leaf, no valid split), its failures, the builder, and the
// brute-force oracle for the error and for every node of every tree.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "quorra/oracle/brute_force.hpp"
#include "quorra/oracle/columns_data.hpp"
#include "quorra/algorithms/greedy/lgdt/builder/lgdt_builder.hpp"
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"

namespace {

using quorra::algorithms::common::types::FitError;
using quorra::algorithms::greedy::lgdt::LGDT;
using quorra::algorithms::greedy::lgdt::builder::LGDTBuilder;
using quorra::algorithms::optimal::depth2::FitResult;
using quorra::algorithms::optimal::depth2::OptimalDepth2Tree;
using quorra::algorithms::optimal::depth2::error_minimizer::ErrorMinimizer;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::InfoGainMaximizer;
using quorra::tree::Tree;

using oracle::columns_data;

// Six rows whose depth-2 answer splits its value-1 side into two leaves
// that both predict class 1.
oracle::Dataset mergeable_data() {
    return columns_data({{0, 0, 0, 1, 1, 1}, {0, 1, 1, 0, 1, 0}}, {0, 1, 0, 1, 1, 0}, 2);
}

// Class 1 everywhere but one row: every leaf of the grown tree predicts 1.
oracle::Dataset mostly_one_data() {
    return columns_data({{0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1}}, {1, 1, 1, 0, 1, 1, 1, 1}, 2);
}

oracle::Dataset xor_data() {
    return columns_data({{0, 0, 1, 1, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1}}, {0, 1, 1, 0, 0, 1, 1, 0}, 2);
}

LGDT make_lgdt(std::uint64_t min_sup, std::uint64_t max_depth,
               std::unique_ptr<OptimalDepth2Tree> solver = std::make_unique<ErrorMinimizer>()) {
    return LGDT(std::move(solver), min_sup, max_depth);
}

// Delegates to the error minimiser and records the depth of every call.
class CountingSolver final : public OptimalDepth2Tree {
public:
    explicit CountingSolver(std::shared_ptr<std::vector<std::uint64_t>> depths) : depths_(std::move(depths)) {}
    FitResult fit(std::uint64_t min_sup, std::uint64_t depth, quorra::cover::Cover& cover) override {
        depths_->push_back(depth);
        return inner_.fit(min_sup, depth, cover);
    }
    FitResult find_optimal_depth_one_tree(std::uint64_t min_sup, quorra::cover::Cover& cover,
                                          std::optional<std::span<const std::uint64_t>> candidates) override {
        return inner_.find_optimal_depth_one_tree(min_sup, cover, candidates);
    }
    const quorra::algorithms::common::errors::ErrorWrapper& error_function() const override {
        return inner_.error_function();
    }

private:
    std::shared_ptr<std::vector<std::uint64_t>> depths_;
    ErrorMinimizer inner_;
};

// Answers the first call with `first` and every later one with `later`.
class ScriptedSolver final : public OptimalDepth2Tree {
public:
    ScriptedSolver(FitResult first, FitResult later) : first_(std::move(first)), later_(std::move(later)) {}
    FitResult fit(std::uint64_t, std::uint64_t, quorra::cover::Cover&) override {
        return calls_++ == 0 ? first_ : later_;
    }
    FitResult find_optimal_depth_one_tree(std::uint64_t, quorra::cover::Cover&,
                                          std::optional<std::span<const std::uint64_t>>) override {
        return later_;
    }
    const quorra::algorithms::common::errors::ErrorWrapper& error_function() const override { return error_; }

private:
    FitResult first_;
    FitResult later_;
    int calls_ = 0;
    quorra::algorithms::common::errors::NativeError error_;
};

// A depth-one answer splitting on `feature` with the given root error.
Tree split_on(std::uint64_t feature, double error) {
    Tree tree = Tree::empty_tree(1);
    tree.nodes[0].test = feature;
    tree.nodes[0].error = error;
    tree.nodes[1].value = 0.0;
    tree.nodes[2].value = 1.0;
    return tree;
}

TEST(LGDT, MaxDepthZeroFailsWithInvalidDepth) {
    auto cover = oracle::make_cover(mergeable_data());
    LGDT search = make_lgdt(1, 0);
    const auto result = search.fit(cover);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), FitError::invalid_depth(0));
    EXPECT_EQ(result.error().message(), "Invalid depth: 0");
}

TEST(LGDT, MaxDepthOneIsTheDepthOneAnswer) {
    auto cover = oracle::make_cover(mergeable_data());
    LGDT search = make_lgdt(1, 1);
    ASSERT_TRUE(search.fit(cover).has_value());
    auto again = oracle::make_cover(mergeable_data());
    EXPECT_EQ(search.tree(), *ErrorMinimizer().fit(1, 1, again));
    EXPECT_EQ(search.tree().nodes.size(), 3U);
}

TEST(LGDT, MaxDepthTwoKeepsTheAnswerUnmerged) {
    auto cover = oracle::make_cover(mergeable_data());
    LGDT search = make_lgdt(1, 2);
    ASSERT_TRUE(search.fit(cover).has_value());
    const auto& n = search.tree().nodes;
    ASSERT_EQ(n.size(), 7U);
    EXPECT_EQ(n[4].test, 1U);
    EXPECT_EQ(n[5].value, 1.0);
    EXPECT_EQ(n[6].value, 1.0);  // equal siblings, not merged at depth 2
    auto again = oracle::make_cover(mergeable_data());
    EXPECT_EQ(search.tree(), *ErrorMinimizer().fit(1, 2, again));
}

TEST(LGDT, MaxDepthThreeGrowsInPreOrderAndMergesEqualSiblings) {
    auto cover = oracle::make_cover(mergeable_data());
    LGDT search = make_lgdt(1, 3);
    ASSERT_TRUE(search.fit(cover).has_value());
    const auto& n = search.tree().nodes;
    ASSERT_EQ(n.size(), 7U);
    // Root f0; its value-0 side splits on f1 into leaves 0 and 1; its
    // value-1 side split on f1 into two leaves of class 1, merged.
    EXPECT_EQ(n[0].test, 0U);
    EXPECT_EQ((std::pair{n[0].left, n[0].right}), (std::pair{std::uint64_t{1}, std::uint64_t{4}}));
    EXPECT_EQ(n[0].error, 2.0);
    EXPECT_EQ(n[1].test, 1U);
    EXPECT_EQ((std::pair{n[1].left, n[1].right}), (std::pair{std::uint64_t{2}, std::uint64_t{3}}));
    EXPECT_EQ((std::pair{n[2].value, n[2].error}), (std::pair{std::optional(0.0), 0.0}));
    EXPECT_EQ((std::pair{n[3].value, n[3].error}), (std::pair{std::optional(1.0), 1.0}));
    EXPECT_FALSE(n[4].test.has_value());
    EXPECT_EQ(n[4].value, 1.0);
    EXPECT_EQ(n[4].error, 1.0);  // the merged parent keeps its error
    EXPECT_EQ((std::pair{n[4].left, n[4].right}), (std::pair{std::uint64_t{0}, std::uint64_t{0}}));
    EXPECT_EQ(cover.count(), 6U);
    EXPECT_TRUE(cover.history().empty());
}

TEST(LGDT, MergesCascadeToASingleLeaf) {
    const auto data = mostly_one_data();
    auto cover = oracle::make_cover(data);
    LGDT search = make_lgdt(1, 3);
    ASSERT_TRUE(search.fit(cover).has_value());
    const auto& n = search.tree().nodes;
    ASSERT_EQ(n.size(), 7U);  // merged-away nodes stay in the vector
    EXPECT_FALSE(n[0].test.has_value());
    EXPECT_EQ(n[0].value, 1.0);
    EXPECT_EQ(n[0].error, 1.0);
    EXPECT_EQ((std::pair{n[0].left, n[0].right}), (std::pair{std::uint64_t{0}, std::uint64_t{0}}));
    EXPECT_EQ(oracle::check_node_errors(search.tree(), data, oracle::all_rows(data)), std::nullopt);
}

TEST(LGDT, ErrorFreeRootLookaheadIsSolvedAgainBelowTheRoot) {
    // XOR: the root's depth-2 answer has no error, yet at max_depth 3 only its
    // split is kept and both sides are solved again (and grafted whole).
    const auto data = xor_data();
    auto depths = std::make_shared<std::vector<std::uint64_t>>();
    auto cover = oracle::make_cover(data);
    LGDT search = make_lgdt(1, 3, std::make_unique<CountingSolver>(depths));
    ASSERT_TRUE(search.fit(cover).has_value());
    EXPECT_EQ(*depths, (std::vector<std::uint64_t>{2, 2, 2}));
    const auto& n = search.tree().nodes;
    ASSERT_EQ(n.size(), 7U);
    EXPECT_EQ(n[0].test, 0U);
    EXPECT_EQ(n[1].test, 1U);
    EXPECT_EQ(n[4].test, 1U);
    EXPECT_EQ(n[0].error, 0.0);
    EXPECT_EQ(oracle::check_node_errors(search.tree(), data, oracle::all_rows(data)), std::nullopt);
}

TEST(LGDT, SidesWithOneLevelLeftTakeTheDepthOneAnswer) {
    auto depths = std::make_shared<std::vector<std::uint64_t>>();
    auto cover = oracle::make_cover(mergeable_data());
    LGDT search = make_lgdt(1, 3, std::make_unique<CountingSolver>(depths));
    ASSERT_TRUE(search.fit(cover).has_value());
    // The root's lookahead, then per side a depth-2 lookahead (each answered
    // by a single split) and a depth-1 solve for each of its two children.
    EXPECT_EQ(*depths, (std::vector<std::uint64_t>{2, 2, 1, 1, 2, 1, 1}));
}

TEST(LGDT, NoValidSplitGivesOneLeafAtAnyDepth) {
    // Both features constant; classes tie, so the last one is predicted.
    const auto data = columns_data({{1, 1, 1, 1}, {0, 0, 0, 0}}, {0, 1, 0, 1}, 2);
    for (const std::uint64_t depth : {1U, 2U, 3U, 6U}) {
        auto cover = oracle::make_cover(data);
        LGDT search = make_lgdt(1, depth);
        ASSERT_TRUE(search.fit(cover).has_value());
        ASSERT_EQ(search.tree().nodes.size(), 1U);
        const auto& root = search.tree().nodes[0];
        EXPECT_FALSE(root.test.has_value());
        EXPECT_EQ(root.value, 1.0);
        EXPECT_EQ(root.error, 2.0);
    }
}

TEST(LGDT, SideBelowMinSupportBecomesAMajorityLeaf) {
    // A solver that always splits on f0, whatever the support: with min_sup
    // 3 the value-1 side (two rows) is made a leaf by the search itself.
    const auto data = columns_data({{0, 0, 0, 1, 1}, {0, 1, 0, 1, 0}}, {0, 0, 1, 1, 0}, 2);
    auto cover = oracle::make_cover(data);
    LGDT search = make_lgdt(3, 4, std::make_unique<ScriptedSolver>(split_on(0, 5.0), split_on(1, 5.0)));
    ASSERT_TRUE(search.fit(cover).has_value());
    const auto& n = search.tree().nodes;
    const auto& right = n[n[0].right];
    EXPECT_FALSE(right.test.has_value());
    EXPECT_EQ(right.value, 1.0);  // rows of classes 1 and 0: the last maximum
    EXPECT_EQ(right.error, 1.0);
    EXPECT_TRUE(cover.history().empty());
}

TEST(LGDT, RootAnswerWithoutSplitFailsWithEmptyTree) {
    Tree leaf = Tree::empty_tree(0);
    leaf.nodes[0].error = 1.0;
    auto cover = oracle::make_cover(mergeable_data());
    LGDT search = make_lgdt(1, 3, std::make_unique<ScriptedSolver>(leaf, leaf));
    EXPECT_EQ(search.fit(cover).error().kind(), FitError::Kind::EmptyTree);
    LGDT shallow = make_lgdt(1, 2, std::make_unique<ScriptedSolver>(leaf, leaf));
    EXPECT_TRUE(shallow.fit(cover).has_value());  // below depth 3 the answer is taken as it is
}

TEST(LGDT, FailuresBelowTheRootRestoreTheCover) {
    Tree leaf = Tree::empty_tree(0);
    leaf.nodes[0].error = 1.0;  // no split, error not zero
    const struct {
        FitResult later;
        FitError expected;
    } cases[] = {
        {leaf, FitError::algorithm_failure()},
        {Tree{}, FitError::algorithm_failure()},
        {std::unexpected(FitError::invalid_depth(9)), FitError::invalid_depth(9)},
    };
    for (const auto& c : cases) {
        auto cover = oracle::make_cover(mergeable_data());
        LGDT search = make_lgdt(1, 4, std::make_unique<ScriptedSolver>(split_on(0, 3.0), c.later));
        const auto result = search.fit(cover);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_EQ(result.error().message(), c.expected.message());
        EXPECT_EQ(cover.count(), 6U);
        EXPECT_TRUE(cover.history().empty());
    }
}

TEST(LGDTBuilder, DefaultsAndMissingSolver) {
    LGDTBuilder builder = LGDTBuilder::with_default_error_minimizer();
    EXPECT_EQ(builder.min_sup, 1U);
    EXPECT_EQ(builder.max_depth, 1U);
    builder.min_sup = 2;
    builder.max_depth = 5;
    const auto search = std::move(builder).build();
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(search->min_sup(), 2U);
    EXPECT_EQ(search->max_depth(), 5U);
    EXPECT_TRUE(search->tree().nodes.empty());

    LGDTBuilder without = LGDTBuilder::with_default_error_minimizer();
    without.with_solver(nullptr);
    const auto failed = std::move(without).build();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Optimal Depth two Search algorithm is required");
}

TEST(LGDTBuilder, InformationGainSolverCanBeChosen) {
    const auto data = mostly_one_data();
    LGDTBuilder builder = LGDTBuilder::with_default_error_minimizer();
    builder.max_depth = 2;
    builder.with_solver(std::make_unique<InfoGainMaximizer>());
    auto search = std::move(builder).build();
    ASSERT_TRUE(search.has_value());
    auto cover = oracle::make_cover(data);
    ASSERT_TRUE(search->fit(cover).has_value());
    auto again = oracle::make_cover(data);
    EXPECT_EQ(search->tree(), *InfoGainMaximizer().fit(1, 2, again));
    EXPECT_TRUE(search->tree().nodes[0].score.has_value());  // only the gain solver scores
}

struct OracleCase {
    const char* name;
    bool information_gain;
};

class LGDTOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(LGDTOracle, TreesAreConsistentAndDepthTwoIsOptimal) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 150; ++round) {
        // min_sup 0 (which only the Python layer refuses) lets empty sides through.
        const auto [data, min_sup] = oracle::random_case(
            rng, {.min_rows = 1, .max_rows = 40, .min_density = 0.2, .max_density = 0.8, .max_min_sup = 4});
        const oracle::Rows rows = oracle::all_rows(data);
        for (const std::uint64_t max_depth : {1U, 2U, 3U, 4U}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " max_depth " << max_depth << " min_sup " << min_sup);
            auto cover = oracle::make_cover(data);
            std::unique_ptr<OptimalDepth2Tree> solver;
            if (GetParam().information_gain) {
                solver = std::make_unique<InfoGainMaximizer>();
            } else {
                solver = std::make_unique<ErrorMinimizer>();
            }
            LGDT search = make_lgdt(min_sup, max_depth, std::move(solver));
            ASSERT_TRUE(search.fit(cover).has_value());
            EXPECT_EQ(cover.count(), data.n_rows());
            EXPECT_TRUE(cover.history().empty());
            const Tree& tree = search.tree();
            EXPECT_EQ(oracle::check_node_errors(tree, data, rows), std::nullopt);
            EXPECT_LE(oracle::reachable_depth(tree), max_depth);
            if (!GetParam().information_gain) {
                if (max_depth <= 2) {
                    EXPECT_EQ(tree.nodes[0].error, oracle::optimal_error(data, rows, max_depth, min_sup));
                } else {
                    // Greedy growth never does worse than its own first lookahead.
                    EXPECT_LE(tree.nodes[0].error, oracle::optimal_error(data, rows, 2, min_sup));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Solvers, LGDTOracle,
                         ::testing::Values(OracleCase{"error", false}, OracleCase{"information_gain", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
