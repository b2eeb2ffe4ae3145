// The depth-2 solver against a plain brute force over all trees of depth at
// most 2 (cuts only where the value rank changes, min_sup rows per part), on
// thousands of tiny random data sets with near-equal runs, signed zeros and
// the largest magnitudes. Every returned tree is routed by value over the
// node's rows and must reproduce each node's error and pass validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/depth2/depth2_fixture.hpp"

namespace {

using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::depth2::ConTreeDepth2;
using contree::caching::Entry;
using contree::data::view::DataView;
using namespace contree_test;

constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

TEST(ContinuousDepth2, MatchesBruteForceOnTinyRandomData) {
    std::mt19937_64 random(20261219);
    int improved = 0;
    int on_children = 0;
    for (int round = 0; round < 6000; ++round) {
        const Problem p = random_problem(random);
        const Dataset& d = p.dataset;
        const std::uint64_t min_sup = 1 + random() % 3;
        DataView root = DataView::root(d, random() % 4 == 0);
        DataView view = root;
        // Half of the time, solve a child of a random cut of the root.
        if (random() % 2 == 0 && d.n_rows() >= 4) {
            const std::uint64_t f = random() % d.n_features();
            const std::uint64_t k = 1 + random() % (d.n_rows() - 1);
            auto [left, right] = DataView::split(root, f, k);
            view = random() % 2 == 0 ? std::move(left) : std::move(right);
            ++on_children;
        }
        const std::vector<std::uint64_t> rows = rows_of(view);
        const std::uint64_t leaf = leaf_error(d, rows);
        const std::uint64_t optimum = brute_force(p, rows, 2, min_sup);

        const int mode = static_cast<int>(random() % 4);  // 0, 1: exact; 2: ub; 3: max_gap
        const std::uint64_t ub = mode == 2 ? random() % (leaf + 2) : unbounded;
        const std::uint64_t max_gap = mode == 3 ? 1 + random() % 2 : 0;

        Entry record = leaf_record(d, view);
        ConTreeStatistics statistics;
        const auto tree = ConTreeDepth2::fit(view, min_sup, max_gap, record, ub, statistics);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", min_sup " << min_sup << ", ub " << ub
                                          << ", max_gap " << max_gap << ", rows " << rows.size());
        if (mode <= 1) {
            ASSERT_EQ(record.error, optimum);
        } else if (mode == 2) {
            ASSERT_GE(record.error, optimum);
            ASSERT_LE(record.error, leaf);
            if (optimum < std::min(leaf, ub)) {
                ASSERT_EQ(record.error, optimum);
            }
        } else {
            ASSERT_GE(record.error, optimum);
            ASSERT_LE(record.error, optimum + max_gap);
        }
        ASSERT_TRUE(tree.validate_from(0, 0).has_value()) << tree.validate_from(0, 0).error().message();
        ASSERT_EQ(tree.nodes[0].error, record.error);
        expect_routed_errors(p, tree, rows);
        if (record.error < leaf) {
            ++improved;
            ASSERT_EQ(tree.nodes[0].feature, record.feature);
            ASSERT_EQ(tree.nodes[0].threshold, record.threshold);
            ASSERT_LE(tree_depth(tree), 2U);
        } else {
            ASSERT_EQ(record.feature, Entry::none);
            ASSERT_FALSE(tree.nodes[0].feature);
        }
        if (HasFatalFailure()) {
            return;
        }
    }
    // The draw must exercise both outcomes and child views.
    EXPECT_GT(improved, 1000);
    EXPECT_GT(on_children, 1000);
}

TEST(ContinuousDepth2, WithoutPruningEveryCandidateIsEvaluatedOnce) {
    // min_sup 2 disables the pruner: each valid root candidate costs one
    // evaluation, unless a perfect tree ends the search.
    std::mt19937_64 random(5);
    for (int round = 0; round < 500; ++round) {
        const Problem p = random_problem(random);
        const DataView view = DataView::root(p.dataset, false);
        Entry record = leaf_record(p.dataset, view);
        ConTreeStatistics statistics;
        (void)ConTreeDepth2::fit(view, 2, 0, record, unbounded, statistics);
        if (record.error == 0) {
            continue;
        }
        std::uint64_t candidates = 0;
        const std::uint64_t n = view.size();
        for (std::uint64_t f = 0; f < view.n_features(); ++f) {
            for (const std::uint64_t s : view.split_indices[f]) {
                candidates += s >= 2 && n - s >= 2;
            }
        }
        ASSERT_EQ(statistics.specialized_solver_calls, candidates) << "round " << round;
    }
}

TEST(ContinuousDepth2, LargestMagnitudesGiveAFiniteThreshold) {
    const Problem p = make_problem({-1.5e308, -1e308, 0.0, 1.0}, 1, {0, 1, 0, 1});
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 1, 0, record, unbounded, statistics);
    EXPECT_EQ(record.error, 0U);
    ASSERT_TRUE(tree.validate_from(0, 0).has_value()) << tree.validate_from(0, 0).error().message();
    expect_routed_errors(p, tree, rows_of(view));
}

TEST(ContinuousDepth2, NearEqualRunsStayTogether) {
    // 1 - 1e-16 and 1.0 share a rank: no cut between them, and the threshold
    // of the cut after them sends both left at apply time.
    const double a = 1.0 - 1e-16;
    const Problem p = make_problem({0.0, a, 1.0, 2.0, 3.0}, 1, {0, 1, 0, 1, 1});
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 1, 0, record, unbounded, statistics);
    EXPECT_EQ(record.error, brute_force(p, rows_of(view), 2, 1));
    expect_routed_errors(p, tree, rows_of(view));
}

TEST(ContinuousDepth2, SeparableDataStopsAtTheFirstPerfectCandidate) {
    // The midpoint candidate of feature 0 separates the classes.
    const Problem p = make_problem({1.0, 9.0, 2.0, 8.0, 3.0, 7.0, 4.0, 6.0}, 2, {0, 0, 1, 1});
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 1, 0, record, unbounded, statistics);
    EXPECT_EQ(record.error, 0U);
    EXPECT_EQ(record.feature, 0U);
    EXPECT_EQ(record.threshold, 2.5);
    EXPECT_EQ(statistics.specialized_solver_calls, 1U);
    EXPECT_EQ(tree.nodes[0].threshold, 2.5);
}

TEST(ContinuousDepth2, TiesGoToTheLowestClass) {
    // Two rows of each class and no useful cut at min_sup 2: each side of
    // the root's only candidate is a tied leaf, which takes class 0.
    const Problem p = make_problem({1.0, 2.0, 3.0, 4.0}, 1, {0, 1, 1, 0});
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    record.error = 3;  // something to beat
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 2, 0, record, unbounded, statistics);
    ASSERT_EQ(record.error, 2U);
    EXPECT_EQ(tree.nodes[1].label, 0U);
    EXPECT_EQ(tree.nodes[4].label, 0U);
    EXPECT_EQ(tree.nodes[1].error, 1U);
}

TEST(ContinuousDepth2, EqualScoresKeepTheLowerFeature) {
    // Feature 1 copies feature 0: every tie between them goes to feature 0,
    // at the root and at both second-level nodes.
    std::vector<double> values;
    for (int r = 0; r < 8; ++r) {
        values.push_back(r + 1.0);
        values.push_back(r + 1.0);
    }
    const Problem p = make_problem(values, 2, {0, 0, 1, 1, 0, 0, 1, 1});
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 1, 0, record, unbounded, statistics);
    ASSERT_EQ(record.error, 0U);
    EXPECT_EQ(tree.nodes[0].feature, 0U);
    EXPECT_EQ(tree.nodes[1].feature, 0U);
    EXPECT_EQ(tree.nodes[4].feature, 0U);
    EXPECT_EQ(tree.nodes[0].threshold, 4.5);
    EXPECT_EQ(tree.nodes[1].threshold, 2.5);
    EXPECT_EQ(tree.nodes[4].threshold, 6.5);
}

TEST(ContinuousDepth2, MinSupportThreeKeepsAFiveRowSideALeaf) {
    // Feature 0 cuts 5 | 5; inside each side feature 1 would separate 2 | 3,
    // which min_sup 3 forbids.
    std::vector<double> values;
    const std::vector<std::uint64_t> labels{0, 0, 1, 1, 1, 1, 1, 0, 0, 0};
    const double second[] = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
    for (int r = 0; r < 10; ++r) {
        values.push_back(r < 5 ? 0.0 : 1.0);
        values.push_back(second[r]);
    }
    const Problem p = make_problem(values, 2, labels);
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    ConTreeStatistics statistics;
    (void)ConTreeDepth2::fit(view, 3, 0, record, unbounded, statistics);
    EXPECT_EQ(record.error, brute_force(p, rows_of(view), 2, 3));
    Entry loose = leaf_record(p.dataset, view);
    (void)ConTreeDepth2::fit(view, 2, 0, loose, unbounded, statistics);
    EXPECT_EQ(loose.error, 0U);
    EXPECT_GT(record.error, 0U);
}

TEST(ContinuousDepth2, PureUpperPartWaitsForACutThatMeetsMinSupport) {
    // Feature 0 puts rows 0-5 left of rows 6-8. On the left side, feature 1
    // orders the classes 1, 1, 0, 0, 0, 0: after two rows the upper part is
    // pure, but that cut leaves fewer than min_sup = 3 rows below; the next
    // cut (1, 1, 0 | 0, 0, 0) is valid and beats the side's leaf. Rows 6-8
    // sit between the others in feature 1, so only this tree has error 1.
    const std::vector<std::uint64_t> labels{1, 1, 0, 0, 0, 0, 1, 1, 1};
    const double second[] = {0, 1, 2, 3, 4, 5, 0.5, 2.5, 4.5};
    std::vector<double> values;
    for (std::uint64_t r = 0; r < labels.size(); ++r) {
        values.push_back(r < 6 ? 0.0 : 1.0);
        values.push_back(second[r]);
    }
    const Problem p = make_problem(values, 2, labels);
    const DataView view = DataView::root(p.dataset, false);
    Entry record = leaf_record(p.dataset, view);
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 3, 0, record, unbounded, statistics);
    EXPECT_EQ(record.error, brute_force(p, rows_of(view), 2, 3));
    EXPECT_EQ(record.error, 1U);
    expect_routed_errors(p, tree, rows_of(view));
}

TEST(ContinuousDepth2, ReSolveWithoutImprovementReturnsTheLeafAndKeepsTheRecord) {
    const Problem p = make_problem({1.0, 2.0, 3.0, 4.0, 5.0}, 1, {0, 1, 0, 1, 1});
    const DataView view = DataView::root(p.dataset, false);
    const std::uint64_t optimum = brute_force(p, rows_of(view), 2, 1);
    Entry record = leaf_record(p.dataset, view);
    record.error = optimum;
    record.feature = 0;
    record.threshold = 1.5;
    const Entry before = record;
    ConTreeStatistics statistics;
    const auto tree = ConTreeDepth2::fit(view, 1, 0, record, unbounded, statistics);
    EXPECT_EQ(record, before);
    EXPECT_FALSE(tree.nodes[0].feature);
    EXPECT_FALSE(tree.nodes[0].threshold);
    EXPECT_TRUE(tree.validate_from(0, 0).has_value());
}

TEST(ContinuousDepth2, MaxGapReachedStopsTheRootFeatures) {
    // Alternating classes along one feature: the best depth-2 tree leaves
    // one error. With a copy of the feature beside it, max_gap 1 ends the
    // search after the first feature, so the copy costs no evaluation.
    const std::vector<std::uint64_t> labels{0, 1, 0, 1, 0};
    const Problem one = make_problem({1, 2, 3, 4, 5}, 1, labels);
    const Problem two = make_problem({1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, 2, labels);
    const DataView view_one = DataView::root(one.dataset, false);
    const DataView view_two = DataView::root(two.dataset, false);
    for (const std::uint64_t max_gap : {std::uint64_t{0}, std::uint64_t{1}}) {
        Entry record_one = leaf_record(one.dataset, view_one);
        Entry record_two = leaf_record(two.dataset, view_two);
        ConTreeStatistics calls_one;
        ConTreeStatistics calls_two;
        (void)ConTreeDepth2::fit(view_one, 1, max_gap, record_one, unbounded, calls_one);
        (void)ConTreeDepth2::fit(view_two, 1, max_gap, record_two, unbounded, calls_two);
        EXPECT_EQ(record_one.error, 1U);
        EXPECT_EQ(record_two.error, 1U);
        EXPECT_EQ(record_two.feature, 0U);
        if (max_gap == 0) {
            EXPECT_GT(calls_two.specialized_solver_calls, calls_one.specialized_solver_calls);
        } else {
            EXPECT_EQ(calls_two.specialized_solver_calls, calls_one.specialized_solver_calls);
        }
    }
}

}  // namespace
