// The depth-2 solver's clock test: a solve cut short returns fewer
// evaluated candidates and a tree whose errors are its own, a test that
// never answers true changes nothing, a small solve never asks, and both
// searches end "time_limit" when their clock or stop check cuts a depth-2
// solve.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/algorithms/contree_lds/contree_lds.hpp"
#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/algorithms/shared/solution_tree.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/depth2/depth2_fixture.hpp"
#include "contree/search/oracle.hpp"
#include "platform/stop.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::continuous_tree::ConTree;
using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::shared::ConTreeStatus;
using contree::algorithms::contree_lds::ConTreeLds;
using contree::algorithms::depth2::ConTreeDepth2;
using contree::caching::Entry;
using contree::common::none;
using contree::data::view::DataView;
using namespace contree_test;

constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

// True from its n-th asking on (never with 0); counts the askings.
class ReachedAt final : public platform::StopCheck {
public:
    explicit ReachedAt(std::uint64_t at) : at_(at) {}
    bool stop_requested() override {
        ++asked;
        return at_ != 0 && asked >= at_;
    }
    std::uint64_t asked = 0;

private:
    std::uint64_t at_;
};

Problem uniform_problem(std::uint64_t rows, std::uint64_t features, std::uint64_t classes, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<double> values(rows * features);
    for (double& v : values) {
        v = std::uniform_real_distribution<double>(0, 1)(random);
    }
    std::vector<std::uint64_t> labels(rows);
    for (auto& l : labels) {
        l = random() % classes;
    }
    return make_problem(std::move(values), features, std::move(labels));
}

struct Solve {
    contree::tree::Tree tree;
    Entry record;
    ConTreeStatistics statistics;
};

Solve solve(const Problem& p, platform::StopCheck* clock_test) {
    const DataView view = DataView::root(p.dataset, false);
    Solve s{{}, leaf_record(p.dataset, view), {}};
    s.tree = ConTreeDepth2::fit(view, 1, 0, s.record, unbounded, s.statistics, clock_test);
    return s;
}

// Two classes, 40 classes (bit planes) and 300 classes (tags): each layout
// stops at the clock test with a tree that routes to its own errors.
TEST(ContinuousDepth2ClockTest, CutSolveReturnsTheBestTreeSoFar) {
    for (const std::uint64_t classes : {2, 40, 300}) {
        SCOPED_TRACE(::testing::Message() << classes << " classes");
        const Problem p = uniform_problem(classes > 100 ? 1200 : 3000, 6, classes, 7 + classes);
        const Solve whole = solve(p, nullptr);
        ReachedAt at_first(1);
        const Solve cut = solve(p, &at_first);
        EXPECT_EQ(at_first.asked, 1U);
        EXPECT_LT(cut.statistics.specialized_solver_calls, whole.statistics.specialized_solver_calls);
        EXPECT_GE(cut.record.error, whole.record.error);
        ASSERT_TRUE(cut.tree.validate_from(0, 0).has_value());
        EXPECT_EQ(cut.tree.nodes[0].error, cut.record.error);
        if (cut.tree.nodes[0].feature) {
            EXPECT_EQ(cut.tree.nodes[0].feature, cut.record.feature);
            EXPECT_EQ(cut.tree.nodes[0].threshold, cut.record.threshold);
        }
        std::vector<std::uint64_t> rows(p.labels.size());
        for (std::uint64_t r = 0; r < rows.size(); ++r) {
            rows[r] = r;
        }
        expect_routed_errors(p, cut.tree, rows);

        // Asked, never reached: the same solve, counters included.
        ReachedAt never(0);
        const Solve asked = solve(p, &never);
        EXPECT_GT(never.asked, 1U);
        EXPECT_EQ(asked.tree, whole.tree);
        EXPECT_EQ(asked.record.error, whole.record.error);
        EXPECT_EQ(asked.record.feature, whole.record.feature);
        EXPECT_EQ(asked.statistics.specialized_solver_calls, whole.statistics.specialized_solver_calls);
    }
}

TEST(ContinuousDepth2ClockTest, SmallSolveNeverAsks) {
    const Problem p = uniform_problem(40, 3, 3, 11);
    ReachedAt at_first(1);
    const Solve cut = solve(p, &at_first);
    EXPECT_EQ(at_first.asked, 0U);
    const Solve whole = solve(p, nullptr);
    EXPECT_EQ(cut.tree, whole.tree);
}

// Asks to stop from its n-th poll on; counts the polls.
class StopFrom final : public platform::StopCheck {
public:
    explicit StopFrom(std::uint64_t from) : from_(from) {}
    bool stop_requested() override { return ++asked >= from_; }
    std::uint64_t asked = 0;

private:
    std::uint64_t from_;
};

// Both searches with the root solved by the depth-2 solver, stopped by an
// expired clock or by their stop check: "time_limit", a valid tree whose
// root error is the reported error and routes to its own errors, and fewer
// candidates than the whole solve.
TEST(ContinuousDepth2ClockTest, BothSearchesEndAtTheTimeLimitInsideTheSolve) {
    std::mt19937_64 rng(13);
    const Case c = uniform_case(rng, 4000, 6, 40);
    const auto dataset = c.dataset();
    const DataView root = DataView::root(dataset, false);
    ConTree whole(1, 2, 600.0, none, SplitSelection::Mid, 0, false, true);
    whole.fit(root);
    ASSERT_EQ(whole.status, ConTreeStatus::Optimal);
    for (const bool by_stop_check : {false, true}) {
        SCOPED_TRACE(by_stop_check ? "stop check" : "clock");
        const double max_time = by_stop_check ? 600.0 : 1e-9;
        StopFrom stop(1);
        ConTree search(1, 2, max_time, none, SplitSelection::Mid, 0, false, true);
        search.set_stop_check(by_stop_check ? &stop : nullptr);
        search.fit(root);
        EXPECT_EQ(search.status, ConTreeStatus::TimeLimit);
        EXPECT_LT(search.statistics.specialized_solver_calls, whole.statistics.specialized_solver_calls);
        ASSERT_TRUE(search.solution.validate_from(0, 0).has_value());
        EXPECT_EQ(search.solution.nodes[0].error, search.statistics.error);
        auto mismatch = check_routed_errors(search.solution, c);
        EXPECT_FALSE(mismatch.has_value()) << *mismatch;

        ConTreeLds lds(1, 2, none, SplitSelection::Mid, 0, max_time, false, true);
        lds.set_stop_check(by_stop_check ? &stop : nullptr);
        EXPECT_TRUE(lds.partial_fit(root));
        EXPECT_EQ(lds.status, ConTreeStatus::TimeLimit);
        EXPECT_LT(lds.statistics.specialized_solver_calls, whole.statistics.specialized_solver_calls);
        const contree::tree::Tree tree = contree::algorithms::shared::build_solution_tree(lds.cache);
        ASSERT_TRUE(tree.validate_from(0, 0).has_value());
        EXPECT_EQ(tree.nodes[0].error, lds.statistics.error);
        mismatch = check_routed_errors(tree, c);
        EXPECT_FALSE(mismatch.has_value()) << *mismatch;
        EXPECT_EQ(stop.asked > 0, by_stop_check);
    }
}

// Below the root a cut solve ends the whole search too. At depth 3 the
// root's first pair goes to two depth-2 solves: the stop, asked for from
// the second poll on (the first is the root's, before its first interval),
// cuts the first child's solve, the second child's (which its parent still
// finishes), and then the root.
TEST(ContinuousDepth2ClockTest, CutSolveBelowTheRootEndsTheSearch) {
    std::mt19937_64 rng(17);
    const Case c = uniform_case(rng, 4000, 6, 40);
    const auto dataset = c.dataset();
    const DataView root = DataView::root(dataset, false);
    StopFrom stop(2);
    ConTree search(1, 3, 600.0, none, SplitSelection::Mid, 0, false, true);
    search.set_stop_check(&stop);
    search.fit(root);
    EXPECT_EQ(search.status, ConTreeStatus::TimeLimit);
    EXPECT_EQ(search.statistics.general_solver_calls, 2U);
    EXPECT_EQ(stop.asked, 4U);
    // Two whole solves of some 2000 rows each evaluate hundreds of candidates.
    EXPECT_LT(search.statistics.specialized_solver_calls, 40U);
    ASSERT_TRUE(search.solution.validate_from(0, 0).has_value());
    EXPECT_EQ(search.solution.nodes[0].error, search.statistics.error);
    const auto mismatch = check_routed_errors(search.solution, c);
    EXPECT_FALSE(mismatch.has_value()) << *mismatch;
}

}  // namespace
