// What max_gap promises: the tree's error is at most the optimum plus the
// gap, for ConTree and for ConTree-LDS, in every split selection, with the
// depth-2 solver on and off, with and without max_error. The shares of the
// gap that children and pruners take must add up to no more than the gap,
// and an entry solved under a share must not be reused as exact; small
// grids with few distinct values and skewed classes are where the shares
// meet (children stop as leaves within their share, the pruner then trusts
// their errors).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contree/search/oracle.hpp"
#include "contree/search/search_runs.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::shared::ConTreeStatus;
using contree::common::none;
using contree::common::budget_schedule::BudgetScheduleKind;
using contree_test::BruteForce;
using contree_test::Case;
using contree_test::columns;

struct Settings : contree_test::SearchSettings {
    bool lds = false;

    [[nodiscard]] std::string describe() const {
        return std::string(lds ? "lds " : "contree ") + SearchSettings::describe();
    }
};

// ConTree's fit, or every ConTree-LDS pass until the search ends.
contree_test::SearchOutcome run(const Case& c, const Settings& s) {
    return s.lds ? contree_test::run_lds(c, s) : contree_test::run_contree(c, s);
}

void expect_within_gap(const Case& c, const Settings& s, std::uint64_t optimum) {
    const contree_test::SearchOutcome r = run(c, s);
    const std::string where = s.describe() + " optimum " + std::to_string(optimum) + " " + c.describe();
    ASSERT_GE(r.error, optimum) << where;
    if (s.max_error == none || optimum < s.max_error) {
        ASSERT_LE(r.error, optimum + s.max_gap) << where;
    }
    // "optimal" only where max_error below the root leaf makes the search exact.
    ASSERT_TRUE(r.status == ConTreeStatus::ErrorBoundReached || r.status == ConTreeStatus::Optimal) << where;
    const auto mismatch = contree_test::check_routed_errors(r.tree, c);
    ASSERT_FALSE(mismatch.has_value()) << *mismatch << " " << where;
    ASSERT_EQ(r.tree.nodes[0].error, r.error) << where;
}

// The cases where the shares added up to more than the gap: a child with a
// share of 1 stopped as a leaf one above its optimum, and the parent's
// pruner, trusting that error, added its own offset of 2 on top.
TEST(MaxGap, CasesThatOnceWentPastTheGap) {
    const Case one_feature =
        columns({{78}, {103}, {150}, {168}, {179}, {209}, {291}, {347}, {401}, {471}, {530}, {576}, {789}, {950},
                 {961}},
                {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0});
    const Case two_features = columns({{6, 4}, {3, 3}, {4, 1}, {4, 5}, {2, 1}, {0, 2}, {1, 0}, {5, 1}},
                                      {2, 0, 1, 1, 2, 0, 2, 1});
    const Case twelve_rows = columns({{1}, {8}, {9}, {5}, {8}, {2}, {6}, {7}, {10}, {0}, {4}, {5}},
                                     {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0});
    struct Row {
        const char* name;
        const Case& data;
        Settings settings;
    };
    auto settings = [](std::uint64_t depth, std::uint64_t gap, std::uint64_t max_error, SplitSelection selection,
                       bool fast_d2, std::uint64_t seed) {
        Settings s;
        s.max_depth = depth;
        s.max_gap = gap;
        s.max_error = max_error;
        s.selection = selection;
        s.fast_d2 = fast_d2;
        s.seed = seed;
        return s;
    };
    const Row rows[] = {
        {"one feature, depth 3", one_feature, settings(3, 2, none, SplitSelection::Mid, true, 0)},
        {"one feature, depth 3, max_error 5", one_feature, settings(3, 2, 5, SplitSelection::Mid, true, 0)},
        {"one feature, depth 3, general depth 2", one_feature, settings(3, 2, none, SplitSelection::Mid, false, 0)},
        {"twelve rows, general depth 2", twelve_rows, settings(2, 2, none, SplitSelection::Mid, false, 0)},
        {"two features, random cuts", two_features, settings(2, 2, none, SplitSelection::Random, false, 18)},
    };
    for (const Row& row : rows) {
        const std::uint64_t optimum = BruteForce(row.data, row.settings.min_sup).best(row.settings.max_depth);
        for (const bool lds : {false, true}) {
            Settings s = row.settings;
            s.lds = lds;
            SCOPED_TRACE(row.name);
            expect_within_gap(row.data, s, optimum);
        }
    }
}

// Small grids, so that many cuts tie and children stop at their share;
// one or two features; two or three classes with one of them common.
Case grid_case(std::mt19937_64& rng) {
    static const int grids[] = {3, 4, 6, 10, 1000};
    Case c;
    c.rows = std::uniform_int_distribution<std::uint64_t>(6, 15)(rng);
    c.features = std::uniform_int_distribution<std::uint64_t>(1, 2)(rng);
    const int grid = grids[std::uniform_int_distribution<int>(0, 4)(rng)];
    for (std::uint64_t i = 0; i < c.rows * c.features; ++i) {
        c.values.push_back(std::uniform_int_distribution<int>(0, grid - 1)(rng));
    }
    const std::uint64_t classes = std::uniform_int_distribution<std::uint64_t>(2, 3)(rng);
    const double common_share = std::uniform_real_distribution<double>(0.4, 0.85)(rng);
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        const bool common = std::uniform_real_distribution<double>(0, 1)(rng) < common_share;
        c.labels.push_back(common ? 0 : std::uniform_int_distribution<std::uint64_t>(1, classes - 1)(rng));
    }
    return c;
}

TEST(MaxGap, NeverLeavesMoreThanTheGapOnSmallGrids) {
    std::mt19937_64 rng(20270102);
    for (int trial = 0; trial < contree_test::data_sets(300); ++trial) {
        const Case c = grid_case(rng);
        // Depth 4 now and then: there the children of the root's children
        // take shares of their own.
        const std::uint64_t depth = trial % 5 == 4 ? 4 : std::uniform_int_distribution<std::uint64_t>(2, 3)(rng);
        // min_sup 2 now and then, which turns the pruners off.
        const std::uint64_t min_sup = trial % 7 == 6 ? 2 : 1;
        BruteForce brute(c, min_sup);
        const std::uint64_t optimum = brute.best(depth);
        const std::uint64_t leaf = brute.best(0);
        // Now and then a max_error: above the leaf (the gap stands) or
        // between the optimum and the leaf (the search runs exactly).
        std::uint64_t max_error = none;
        if (trial % 3 == 1) {
            max_error = leaf + 1;
        } else if (trial % 3 == 2 && optimum < leaf) {
            max_error = std::uniform_int_distribution<std::uint64_t>(optimum + 1, leaf)(rng);
        }
        for (const contree_test::Mode& mode : contree_test::all_modes) {
            for (const bool fast_d2 : {true, false}) {
                for (const bool lds : {false, true}) {
                    // Up to 3 only pruners take a share; from 4 on children do too.
                    for (const std::uint64_t gap : {1, 2, 3, 4, 6, 9}) {
                        Settings s;
                        s.min_sup = min_sup;
                        s.max_depth = depth;
                        s.max_gap = gap;
                        s.max_error = max_error;
                        s.selection = mode.selection;
                        s.heuristic = mode.heuristic;
                        s.fast_d2 = fast_d2;
                        s.lds = lds;
                        s.schedule = trial % 2 == 0 ? BudgetScheduleKind::Diagonal : BudgetScheduleKind::Square;
                        s.seed = static_cast<std::uint64_t>(trial);
                        expect_within_gap(c, s, optimum);
                    }
                }
            }
        }
    }
}

}  // namespace
