// DL8.5 passes: the preparation of the first pass, the root's bound in every
// pass, relaxation and the pass count, the statistics and the read-out of the
// root when no tree beats the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorra/dl85/dl85_fixture.hpp"
#include "quorra/algorithms/optimal/rules/purity_rule.hpp"

namespace dl85_oracle {
namespace {

using rules::SearchStatus;

// Exclusive or of two features: no single split helps (error 2, as the
// leaf), two levels classify every row.
oracle::Dataset exclusive_or() { return table(2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {0, 1, 1, 0}); }

std::uint64_t discrepancy_limit(const DL85& search) {
    return search.branch_rules().find_first<rules::DiscrepancyRule>()->limit();
}

TEST(DL85Passes, DiscrepancyLimitIsCappedBySummingAtMostOneTermPerFeature) {
    struct Case {
        std::size_t n_features;
        std::uint64_t max_depth;
        std::uint64_t cap;
    };
    const Case cases[] = {
        {5, 3, 12},  // 5 + 4 + 3
        {2, 4, 3},   // 2 + 1 + 0 + 0
        {6, 0, 6},
        {6, 1, 6},
        {4, std::numeric_limits<std::uint64_t>::max(), 10},  // returns at once
    };
    for (const Case& c : cases) {
        oracle::Dataset data = table(c.n_features, {std::vector<int>(c.n_features, 0), std::vector<int>(c.n_features, 1)},
                               {0, 1});
        Options o;
        o.max_depth = c.max_depth;
        o.discrepancy = true;
        DL85 search = make_search(o);
        auto cover = oracle::make_cover(data);
        search.partial_fit(cover);
        EXPECT_EQ(discrepancy_limit(search), c.cap) << c.n_features << " features, depth " << c.max_depth;
    }
}

TEST(DL85Passes, PassesAndRestartsCarryOverBetweenFits) {
    std::mt19937_64 rng(7);
    oracle::Dataset data = random_data(rng);
    while (data.n_features < 4 || data.rows.size() < 20) {
        data = random_data(rng);
    }
    Options o;
    o.max_depth = 3;
    o.discrepancy = true;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    const FitOutcome first = fit(search, cover);
    EXPECT_GT(first.passes, 1U);
    EXPECT_EQ(search.statistics().restarts, first.passes);
    EXPECT_EQ(search.statistics().n_samples, data.rows.size());
    EXPECT_EQ(search.statistics().n_features, data.n_features);
    const double error = tree_error(search.tree());
    const FitOutcome second = fit(search, cover);
    EXPECT_EQ(search.statistics().restarts, first.passes + second.passes);
    EXPECT_EQ(tree_error(search.tree()), error);
    EXPECT_EQ(search.statistics().cache_size, search.cache().size());
}

TEST(DL85Passes, WithoutRelaxableRulesOnePassEndsTheFit) {
    oracle::Dataset data = exclusive_or();
    Options o;
    o.max_depth = 2;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    const FitOutcome outcome = fit(search, cover);
    EXPECT_EQ(outcome.passes, 1U);
    EXPECT_EQ(outcome.status, SearchStatus::Optimal);
    EXPECT_EQ(outcome.pass_error, 0.0);
    EXPECT_EQ(search.statistics().error, 0.0);
    EXPECT_GE(search.statistics().duration, 0.0);
}

TEST(DL85Passes, NothingBetterThanTheRootLeafReadsOutTheLeaf) {
    oracle::Dataset data = exclusive_or();
    Options o;
    o.max_depth = 1;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    const auto [error, status] = search.partial_fit(cover);
    EXPECT_EQ(error, inf);
    EXPECT_EQ(status, SearchStatus::Optimal);
    ASSERT_EQ(search.tree().nodes.size(), 1U);
    const auto& root = search.tree().nodes[0];
    EXPECT_FALSE(root.test);
    EXPECT_EQ(root.value, 1.0);
    EXPECT_EQ(root.error, 2.0);
}

// No tree beats max_error: the read-out says so with a node without test,
// value or children, and error +infinity, in the first pass and in every
// later one (each pass bounds its root by max_error too).
TEST(DL85Passes, MaxErrorHoldsInEveryPass) {
    oracle::Dataset data = exclusive_or();
    for (const bool discrepancy : {false, true}) {
        Options o;
        o.max_depth = 1;
        o.max_error = 1.5;
        o.discrepancy = discrepancy;
        DL85 search = make_search(o);
        auto cover = oracle::make_cover(data);
        const FitOutcome outcome = fit(search, cover, [&](std::uint64_t) {
            EXPECT_EQ(search.statistics().error, inf);
            EXPECT_EQ(search.tree().nodes.size(), 1U);
            const auto& root = search.tree().nodes.at(0);
            EXPECT_FALSE(root.test);
            EXPECT_FALSE(root.value);
            EXPECT_EQ(root.error, inf);
            return true;
        });
        if (discrepancy) {
            EXPECT_GT(outcome.passes, 1U);
        }
    }
}

TEST(DL85Passes, NanMaxErrorIsNoBound) {
    oracle::Dataset data = exclusive_or();
    Options o;
    o.max_depth = 2;
    o.max_error = std::numeric_limits<double>::quiet_NaN();
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    fit(search, cover);
    EXPECT_EQ(tree_error(search.tree()), 0.0);
    o.max_depth = 1;
    DL85 shallow = make_search(o);
    fit(shallow, cover);
    ASSERT_EQ(shallow.tree().nodes.size(), 1U);
    EXPECT_EQ(shallow.tree().nodes[0].error, 2.0);  // the root leaf, as without a bound
}

TEST(DL85Passes, ExpiredTimeLimitStopsAtTheRootWithItsLeaf) {
    oracle::Dataset data = exclusive_or();
    Options o;
    o.max_depth = 2;
    o.time_limit = 0.0;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    const auto [error, status] = search.partial_fit(cover);
    EXPECT_EQ(error, 2.0);
    EXPECT_EQ(status, SearchStatus::Optimal);  // no relaxable rule is active
    EXPECT_EQ(search.statistics().search_space_size, 1U);
    ASSERT_EQ(search.tree().nodes.size(), 1U);
    EXPECT_EQ(search.tree().nodes[0].error, 2.0);
    EXPECT_EQ(search.tree().nodes[0].value, 1.0);
}

TEST(DL85Passes, DepthTwoRootGoesToTheSolverInOneStep) {
    oracle::Dataset data = exclusive_or();
    Options o;
    o.max_depth = 2;
    o.fast_d2 = true;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    const auto [error, status] = search.partial_fit(cover);
    EXPECT_EQ(error, 0.0);
    EXPECT_EQ(status, SearchStatus::Optimal);  // 7 from the solver, turned into 0
    EXPECT_EQ(search.statistics().search_space_size, 1U);
    EXPECT_EQ(search.tree().nodes.size(), 7U);
    EXPECT_FALSE(check_tree(search.tree(), data, 2, 1, misclassification));

    // Row indices as the error function's input: the shortcut is never taken.
    o.row_indices = true;
    DL85 by_rows = make_search(o);
    by_rows.partial_fit(cover);
    EXPECT_GT(by_rows.statistics().search_space_size, 1U);
}

TEST(DL85Passes, GainScaleComesFromTheFirstPassGap) {
    std::mt19937_64 rng(11);
    oracle::Dataset data = random_data(rng);
    while (data.n_features < 4 || data.rows.size() < 20) {
        data = random_data(rng);
    }
    for (const bool sorted : {false, true}) {
        Options o;
        o.max_depth = 2;
        o.gain = true;
        o.always_sort = sorted;
        o.heuristic = "information_gain";
        DL85 search = make_search(o);
        auto cover = oracle::make_cover(data);
        search.partial_fit(cover);
        const double scale = search.branch_rules().find_first<rules::GainRule>()->scale();
        if (sorted) {
            EXPECT_GT(search.smallest_gain_gap(), 0.0);
            EXPECT_EQ(scale, search.smallest_gain_gap());
        } else {
            EXPECT_EQ(search.smallest_gain_gap(), 0.0);
            EXPECT_EQ(scale, 0.05);
        }
    }
}

TEST(DL85Passes, EqualTotalsKeepTheEarlierCandidate) {
    // Features 0 and 1 are the same column; 2 is noise.
    oracle::Dataset data = table(3, {{0, 0, 1}, {0, 0, 0}, {1, 1, 1}, {1, 1, 0}, {1, 1, 1}}, {0, 0, 1, 1, 0});
    Options o;
    o.max_depth = 1;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    fit(search, cover);
    ASSERT_FALSE(search.tree().nodes.empty());
    EXPECT_EQ(search.tree().nodes[0].test, 0U);
    EXPECT_EQ(search.tree().nodes[0].error, 1.0);
}

TEST(DL85Passes, TopkOfZeroTriesOnlyTheFirstCandidateOfTheFirstPass) {
    oracle::Dataset data = table(3, {{0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 0}}, {0, 1, 0, 1, 1, 0});
    Options o;
    o.max_depth = 1;
    o.topk = true;
    DL85 search = make_search(o);
    auto cover = oracle::make_cover(data);
    const auto [error, status] = search.partial_fit(cover);
    EXPECT_EQ(status, SearchStatus::BudgetExhausted);
    ASSERT_FALSE(search.tree().nodes.empty());
    const auto& root = search.tree().nodes[0];
    ASSERT_TRUE(root.test.has_value());
    EXPECT_EQ(*root.test, search.root_attributes()[0]);
    const FitOutcome rest = fit(search, cover);
    EXPECT_EQ(rest.status, SearchStatus::Optimal);
    EXPECT_EQ(tree_error(search.tree()), 0.0);  // feature 1 is the label
}


// A rule that cuts a child right after its leaf error was counted leaves a
// cached node with neither a test nor the leaf mark, under a parent that
// recorded the split with that leaf error: it reads out as that leaf.
TEST(DL85Passes, ChildStoppedByARuleReadsOutAsItsLeaf) {
    // Feature 0 leaves 3 of 4 rows of one class on each side (purity 0.75);
    // the root is an even mix (0.5).
    oracle::Dataset data = table(2, {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}, {1, 1}}, {0, 0, 0, 1, 1, 1, 1, 0});
    auto built = DL85Builder()
                     .with_max_depth(2)
                     .with_min_sup(1)
                     .with_cache(std::make_unique<quorra::caching::trie::Trie>())
                     .with_heuristic(make_heuristic("none"))
                     .with_depth2_search(std::make_unique<DL85::ErrorMinimizer>(std::make_unique<errors::NativeError>()))
                     .with_error_function(std::make_unique<errors::NativeError>())
                     .add_node_rule(std::make_unique<rules::PurityRule>(0.2, 0.6))
                     .build();
    ASSERT_TRUE(built.has_value());
    DL85& search = *built;
    auto cover = oracle::make_cover(data);
    const auto [error, status] = search.partial_fit(cover);
    EXPECT_EQ(status, SearchStatus::BudgetExhausted);
    EXPECT_EQ(error, 2.0);
    const auto& tree = search.tree();
    ASSERT_EQ(tree.nodes.size(), 3U);
    EXPECT_EQ(tree.nodes[0].test, 0U);
    for (const auto& [child, prediction] : {std::pair{tree.nodes[0].left, 0.0}, std::pair{tree.nodes[0].right, 1.0}}) {
        EXPECT_FALSE(tree.nodes[child].test);
        EXPECT_EQ(tree.nodes[child].value, prediction);
        EXPECT_EQ(tree.nodes[child].error, 1.0);
    }
    EXPECT_FALSE(check_tree(tree, data, 2, 1, misclassification));
    // The relaxed rule lets the next passes split the children.
    fit(search, cover);
    EXPECT_EQ(tree_error(search.tree()), BruteForce(data, 1, misclassification).optimum(2));
    EXPECT_FALSE(check_tree(search.tree(), data, 2, 1, misclassification));
}

}  // namespace
}  // namespace dl85_oracle
