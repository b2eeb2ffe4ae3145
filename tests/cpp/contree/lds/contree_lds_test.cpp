// ConTree-LDS pass by pass: against the brute force and ConTree on tiny
// random data in every mode and under both schedules (the last pass proves
// the optimum; errors never rise; every earlier pass reports
// "budget_exhausted"; the tree after every pass reports its real errors),
// the greedy first pass, repeatable random runs, time limits, max_error and
// max_gap, and the discrepancy cap on deep trees over few features.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/algorithms/contree_lds/contree_lds.hpp"
#include "contree/algorithms/shared/solution_tree.hpp"
#include "contree/common/budget_schedule/budget_schedule.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/search/oracle.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::continuous_tree::ConTree;
using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::shared::ConTreeStatus;
using contree::algorithms::contree_lds::ConTreeLds;
using contree::common::none;
using contree::common::budget_schedule::BudgetScheduleKind;
using contree::data::view::DataView;
using contree_test::BruteForce;
using contree_test::Case;
using contree_test::columns;

// The defaults describe an unrestricted search to depth 3, so a test sets only what it is about.
// An empty seed leaves the search's own random state in place.
struct Settings {
    std::uint64_t min_sup = 1;
    std::uint64_t max_depth = 3;
    double max_time = 600.0;
    std::uint64_t max_error = none;
    SplitSelection selection = SplitSelection::Mid;
    std::uint64_t max_gap = 0;
    bool heuristic = false;
    bool fast_d2 = true;
    BudgetScheduleKind schedule = BudgetScheduleKind::Diagonal;
    std::optional<std::uint64_t> seed;
};

// A snapshot taken after one partial_fit call, kept by value so that later passes cannot change
// what an earlier one reported.
struct Pass {
    ConTreeStatistics statistics;
    ConTreeStatus status;
    contree::tree::Tree tree;
    bool finished;
};

// Every pass until the search finishes (at most `max_passes`).
std::vector<Pass> passes(const Case& c, const Settings& s, int max_passes = 100000) {
    const auto dataset = c.dataset();
    // One search object serves all passes: its cache carries the results of earlier passes into
    // the next, which is why the loop below must not rebuild it.
    ConTreeLds search(s.min_sup, s.max_depth, s.max_error, s.selection, s.max_gap, s.max_time, s.heuristic,
                      s.fast_d2);
    search.budget_schedule = s.schedule;
    if (s.seed) {
        search = std::move(search).with_random_state(*s.seed);
    }
    const DataView root = DataView::root(dataset, s.heuristic);
    std::vector<Pass> out;
    for (int i = 0; i < max_passes; ++i) {
        const bool finished = search.partial_fit(root);
        // The tree is read out of the cache after every pass, not only the last, so tests can
        // check the intermediate trees too. When max_passes ends the loop first, the last entry
        // has finished set to false.
        out.push_back({search.statistics, search.status,
                       contree::algorithms::shared::build_solution_tree(search.cache), finished});
        if (finished) {
            break;
        }
    }
    return out;
}

// Error of the plain ConTree search under the same settings. The schedule and the seed are not
// passed on, as only the final error is compared.
std::uint64_t contree_error(const Case& c, const Settings& s) {
    const auto dataset = c.dataset();
    ConTree search(s.min_sup, s.max_depth, s.max_time, s.max_error, s.selection, s.max_gap, s.heuristic, s.fast_d2);
    search.fit(DataView::root(dataset, s.heuristic));
    return search.statistics.error;
}

TEST(ConTreeLds, EndsProvenOptimalInEveryModeAndSchedule) {
    std::mt19937_64 rng(424242);
    for (int trial = 0; trial < contree_test::data_sets(700); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t min_sup = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
        if (2 * min_sup > c.rows) {
            continue;
        }
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(0, 4)(rng);
        const std::uint64_t optimum = BruteForce(c, min_sup).best(depth);
        for (const contree_test::Mode& mode : contree_test::all_modes) {
            for (const bool fast_d2 : {true, false}) {
                for (const BudgetScheduleKind kind : {BudgetScheduleKind::Diagonal, BudgetScheduleKind::Square}) {
                    Settings s;
                    s.min_sup = min_sup;
                    s.max_depth = depth;
                    s.selection = mode.selection;
                    s.heuristic = mode.heuristic;
                    s.fast_d2 = fast_d2;
                    s.schedule = kind;
                    s.seed = trial;
                    const std::vector<Pass> run = passes(c, s);
                    const std::string where = std::to_string(static_cast<int>(mode.selection)) +
                                              (mode.heuristic ? "+gini" : "") + (fast_d2 ? " d2" : "") +
                                              (kind == BudgetScheduleKind::Square ? " square" : " diagonal") +
                                              " depth " + std::to_string(depth) + " min_sup " +
                                              std::to_string(min_sup) + " " + c.describe();
                    ASSERT_TRUE(run.back().finished) << where;
                    ASSERT_EQ(run.back().status, ConTreeStatus::Optimal) << where;
                    ASSERT_EQ(run.back().statistics.error, optimum) << where;
                    for (std::size_t p = 0; p < run.size(); ++p) {
                        const Pass& pass = run[p];
                        if (p + 1 < run.size()) {
                            ASSERT_EQ(pass.status, ConTreeStatus::BudgetExhausted) << where << " pass " << p;
                        }
                        if (p > 0) {
                            ASSERT_LE(pass.statistics.error, run[p - 1].statistics.error) << where;
                        }
                        ASSERT_TRUE(pass.tree.validate_from(0, 0).has_value()) << where;
                        ASSERT_EQ(pass.tree.nodes[0].error, pass.statistics.error) << where << " pass " << p;
                        const auto mismatch = contree_test::check_routed_errors(pass.tree, c);
                        ASSERT_FALSE(mismatch.has_value()) << *mismatch << " " << where << " pass " << p;
                    }
                }
            }
        }
    }
}

// The first pass takes, at every node, the first feature and its first
// candidate: without the Gini orders, feature 0 cut after its smallest value
// rank. The reference follows that rule and keeps a split when its children
// total less than the leaf.
std::uint64_t greedy(const Case& c, const std::vector<std::uint64_t>& rows, std::uint64_t depth,
                     std::uint64_t min_sup) {
    // Used only for its leaf error, so the min_sup of 1 given here does not matter; the real one
    // is applied to the split below.
    BruteForce leaf(c, 1);
    std::uint64_t mask = 0;
    for (const std::uint64_t r : rows) {
        // One bit per row, which limits this reference to data sets of at most 64 rows.
        mask |= std::uint64_t{1} << r;
    }
    const std::uint64_t leaf_error = leaf.leaf_error(mask);
    if (depth == 0 || rows.size() <= 1 || leaf_error == 0) {
        return leaf_error;
    }
    const std::vector<std::uint64_t> rank = contree_test::ranks_of(c, 0);
    std::uint64_t lowest = ~0ULL;
    for (const std::uint64_t r : rows) {
        // The ranks cover the whole data set, so the lowest must be found anew among this node's
        // rows. For feature 0 values 3, 1, 1, 7 both rows with 1 go left, and 3 and 7 go right.
        lowest = std::min(lowest, rank[r]);
    }
    std::vector<std::uint64_t> left, right;
    for (const std::uint64_t r : rows) {
        (rank[r] == lowest ? left : right).push_back(r);
    }
    // An empty right side means feature 0 is constant here. The node then stays a leaf even if
    // another feature could split it, because the greedy rule never looks further.
    if (right.empty() || left.size() < min_sup || right.size() < min_sup) {
        return leaf_error;
    }
    // Depth 0 has already returned, so depth - 1 cannot wrap.
    const std::uint64_t total = greedy(c, left, depth - 1, min_sup) + greedy(c, right, depth - 1, min_sup);
    return std::min(total, leaf_error);
}

TEST(ConTreeLds, FirstPassIsTheGreedyTree) {
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < contree_test::data_sets(1500); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(0, 4)(rng);
        std::vector<std::uint64_t> all(c.rows);
        for (std::uint64_t r = 0; r < c.rows; ++r) {
            all[r] = r;
        }
        // Both selections must give the same first pass: even Mid begins with the first candidate,
        // not the middle one.
        for (const SplitSelection selection : {SplitSelection::Mid, SplitSelection::First}) {
            Settings s;
            s.max_depth = depth;
            // The depth-2 solver would solve the lowest two levels exactly and could beat the
            // greedy tree, so it has to be off.
            s.fast_d2 = false;
            s.selection = selection;
            const std::vector<Pass> run = passes(c, s, 1);
            ASSERT_EQ(run[0].statistics.error, greedy(c, all, depth, 1)) << c.describe();
            // Every split of the greedy tree is feature 0 at its first cut.
            for (const auto& node : run[0].tree.nodes) {
                if (node.feature.has_value()) {
                    ASSERT_EQ(*node.feature, 0U);
                }
            }
        }
    }
}

// A node reused through its record keeps the error its split had when it
// was last evaluated, while a child of that split may since have improved
// through another parent. The read-out tree must still report real errors
// after every pass. (These data sets include cases where, unmended, a
// parent reported 6 over children totalling 5.)
TEST(ConTreeLds, ParentsReportTheirChildrensLaterImprovements) {
    // The seed, the trial count and the arguments of random_case together fix the data sets.
    // Changing one of them may lose the cases this test is there for.
    std::mt19937_64 rng(1);
    for (int trial = 0; trial < 45; ++trial) {
        const Case c = contree_test::random_case(rng, 40, 3, 3);
        Settings s;
        s.max_depth = 4;
        s.selection = SplitSelection::First;
        // Without the depth-2 solver the lower levels also go through the general search and its
        // records.
        s.fast_d2 = false;
        const std::vector<Pass> run = passes(c, s);
        for (std::size_t p = 0; p < run.size(); ++p) {
            const auto mismatch = contree_test::check_routed_errors(run[p].tree, c);
            ASSERT_FALSE(mismatch.has_value()) << *mismatch << " trial " << trial << " pass " << p;
            ASSERT_EQ(run[p].tree.nodes[0].error, run[p].statistics.error);
        }
        ASSERT_EQ(run.back().statistics.error, BruteForce(c, 1).best(4));
    }
}

TEST(ConTreeLds, AgreesWithConTreeForEveryMaxError) {
    std::mt19937_64 rng(8);
    for (int trial = 0; trial < contree_test::data_sets(300); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(0, 3)(rng);
        // The mask sets one bit for each row, so 5 rows give 31; the shift needs fewer than 64
        // rows.
        const std::uint64_t leaf = BruteForce(c, 1).leaf_error((std::uint64_t{1} << c.rows) - 1);
        // The range runs from limits that may be below the optimum, where no tree qualifies, to
        // one above the single leaf's error, where the limit excludes nothing.
        for (std::uint64_t max_error = 0; max_error <= leaf + 1; ++max_error) {
            Settings s;
            s.max_depth = depth;
            s.max_error = max_error;
            const std::vector<Pass> run = passes(c, s);
            ASSERT_EQ(run.back().statistics.error, contree_error(c, s))
                << "max_error " << max_error << " " << c.describe();
            // The status is Optimal even if max_error lies below the best reachable error: the
            // search is then complete under that limit.
            ASSERT_EQ(run.back().status, ConTreeStatus::Optimal);
            for (const Pass& pass : run) {
                ASSERT_FALSE(contree_test::check_routed_errors(pass.tree, c).has_value());
            }
        }
    }
}

// Later passes skip a feature whose interval search an earlier pass finished
// uncut; on cases with hundreds of candidates per feature (where the shrunk
// intervals of a re-run would pick new midpoints) the proven optimum must
// still be ConTree's, for every bound that max_error sets at the root.
TEST(ConTreeLds, SkippedFeaturesKeepConTreesOptimumOnWideCandidateLists) {
    std::mt19937_64 rng(97);
    for (int trial = 0; trial < contree_test::data_sets(12); ++trial) {
        const std::uint64_t rows = std::uniform_int_distribution<std::uint64_t>(40, 90)(rng);
        const std::uint64_t features = std::uniform_int_distribution<std::uint64_t>(2, 3)(rng);
        const Case c = contree_test::uniform_case(rng, rows, features, 2 + trial % 2);
        for (const std::uint64_t depth : {3, 4}) {
            for (const bool fast_d2 : {true, false}) {
                for (const SplitSelection selection : {SplitSelection::Mid, SplitSelection::Random}) {
                    Settings s;
                    s.max_depth = depth;
                    s.fast_d2 = fast_d2;
                    s.selection = selection;
                    s.seed = trial;
                    if (!fast_d2 && (depth == 4 || rows > 60)) {
                        continue;
                    }
                    const std::uint64_t optimum = contree_error(c, s);
                    for (const std::uint64_t max_error : {none, optimum + 1, optimum}) {
                        s.max_error = max_error;
                        const std::vector<Pass> run = passes(c, s);
                        const std::string where = "depth " + std::to_string(depth) + (fast_d2 ? " d2" : "") +
                                                  " selection " + std::to_string(static_cast<int>(selection)) +
                                                  " max_error " + std::to_string(max_error) + " trial " +
                                                  std::to_string(trial);
                        ASSERT_EQ(run.back().status, ConTreeStatus::Optimal) << where;
                        ASSERT_EQ(run.back().statistics.error, contree_error(c, s)) << where;
                        for (std::size_t p = 1; p < run.size(); ++p) {
                            ASSERT_EQ(run[p - 1].status, ConTreeStatus::BudgetExhausted) << where;
                            ASSERT_LE(run[p].statistics.error, run[p - 1].statistics.error) << where;
                        }
                        ASSERT_FALSE(contree_test::check_routed_errors(run.back().tree, c).has_value()) << where;
                    }
                }
            }
        }
    }
}

TEST(ConTreeLds, GapEndsWithTheBoundReached) {
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < contree_test::data_sets(300); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
        Settings s;
        s.max_depth = depth;
        s.max_gap = 1;
        const std::vector<Pass> run = passes(c, s);
        // Expected for every data set, including those where the tree found happens to be optimal.
        // With an optimum of 3, a final error of 3 or 4 passes.
        ASSERT_EQ(run.back().status, ConTreeStatus::ErrorBoundReached);
        ASSERT_LE(run.back().statistics.error, BruteForce(c, 1).best(depth) + 1) << c.describe();
    }
}

TEST(ConTreeLds, EdgeCasesOfThePasses) {
    Settings d2;
    d2.max_depth = 2;
    // Depth 2 with the solver: one pass, uncut.
    const Case xor4 = columns({{1, 3}, {2, 1}, {3, 4}, {4, 2}}, {0, 1, 1, 0});
    auto run = passes(xor4, d2);
    ASSERT_EQ(run.size(), 1U);
    EXPECT_EQ(run[0].status, ConTreeStatus::Optimal);
    EXPECT_EQ(run[0].statistics.error, BruteForce(xor4, 1).best(2));
    // A pure root: error 0 at once.
    run = passes(columns({{1}, {2}}, {1, 1}), Settings{});
    ASSERT_EQ(run.size(), 1U);
    EXPECT_EQ(run[0].status, ConTreeStatus::Optimal);
    EXPECT_EQ(run[0].statistics.error, 0U);
    // No candidate split anywhere: nothing to cut, under either schedule.
    for (const BudgetScheduleKind kind : {BudgetScheduleKind::Diagonal, BudgetScheduleKind::Square}) {
        Settings s;
        s.schedule = kind;
        run = passes(columns({{5, 1}, {5, 1}, {5, 1}}, {0, 1, 1}), s);
        ASSERT_EQ(run.size(), 1U);
        EXPECT_EQ(run[0].status, ConTreeStatus::Optimal);
        // The lone leaf predicts label 1 and gets the one row with label 0 wrong.
        EXPECT_EQ(run[0].statistics.error, 1U);
    }
    // A deeper search needs more than the greedy pass: the first pass is
    // cut and reports "budget_exhausted" while another follows.
    const Case mixed = columns({{1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {6, 5}}, {0, 1, 0, 1, 1, 0});
    Settings deep;
    deep.max_depth = 3;
    deep.fast_d2 = false;
    run = passes(mixed, deep);
    ASSERT_GT(run.size(), 1U);
    EXPECT_FALSE(run[0].finished);
    EXPECT_EQ(run[0].status, ConTreeStatus::BudgetExhausted);
    EXPECT_EQ(run.back().statistics.error, BruteForce(mixed, 1).best(3));
}

// Two features and six levels of which four are general: the cap must allow
// the last feature at every level, or no pass could prove the optimum.
TEST(ConTreeLds, DeepTreesOnFewFeaturesAreProvenOptimal) {
    std::mt19937_64 rng(6);
    for (int trial = 0; trial < contree_test::data_sets(60); ++trial) {
        Case c;
        c.rows = 12;
        c.features = 2;
        for (std::uint64_t r = 0; r < c.rows; ++r) {
            // Values are stored row by row, so both features of a row are pushed before the next
            // row begins.
            c.values.push_back(std::uniform_int_distribution<int>(0, 11)(rng));
            c.values.push_back(std::uniform_int_distribution<int>(0, 11)(rng));
            c.labels.push_back(std::uniform_int_distribution<std::uint64_t>(0, 1)(rng));
        }
        Settings s;
        // The depth-2 solver handles the last two levels, leaving four general ones. Taking the
        // second feature at each costs 4 discrepancies, while the plain sum for two features, 2 +
        // 1 = 3, would fall short.
        s.max_depth = 6;
        const std::vector<Pass> run = passes(c, s);
        ASSERT_EQ(run.back().status, ConTreeStatus::Optimal);
        ASSERT_EQ(run.back().statistics.error, BruteForce(c, 1).best(6)) << c.describe();
    }
}

TEST(ConTreeLds, HugeDepthsDoNotOverflow) {
    const Case c = columns({{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}}, {0, 1, 1, 0, 1});
    // Five rows allow at most four useful cuts on any path, so depth 64 already gives the optimum
    // for every larger depth.
    const std::uint64_t optimum = BruteForce(c, 1).best(64);
    // The two largest 64-bit values are where arithmetic such as depth + 1 would wrap round to 0
    // or come right up to the limit.
    for (const std::uint64_t depth : {std::uint64_t{6}, ~std::uint64_t{0}, ~std::uint64_t{0} - 1}) {
        for (const bool fast_d2 : {true, false}) {
            for (const BudgetScheduleKind kind : {BudgetScheduleKind::Diagonal, BudgetScheduleKind::Square}) {
                Settings s;
                s.max_depth = depth;
                s.fast_d2 = fast_d2;
                s.schedule = kind;
                const std::vector<Pass> run = passes(c, s);
                EXPECT_EQ(run.back().status, ConTreeStatus::Optimal) << depth;
                EXPECT_EQ(run.back().statistics.error, optimum) << depth;
                EXPECT_FALSE(contree_test::check_routed_errors(run.back().tree, c).has_value());
            }
        }
    }
}

TEST(ConTreeLds, SeededRandomRunsRepeatEveryPass) {
    std::mt19937_64 rng(17);
    Case c;
    // With 120 rows the data no longer fits a 64-bit row mask, so the two runs are compared only
    // with each other.
    c.rows = 120;
    c.features = 3;
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        for (std::uint64_t f = 0; f < c.features; ++f) {
            c.values.push_back(std::uniform_int_distribution<int>(0, 30)(rng));
        }
        c.labels.push_back(std::uniform_int_distribution<std::uint64_t>(0, 2)(rng));
    }
    Settings s;
    s.max_depth = 3;
    s.fast_d2 = false;
    s.selection = SplitSelection::Random;
    s.seed = 5;
    // Each call builds its own search from the same seed, so nothing but the seed links the two
    // runs.
    std::vector<Pass> a = passes(c, s);
    std::vector<Pass> b = passes(c, s);
    ASSERT_EQ(a.size(), b.size());
    // A single pass would not show that the random state also repeats across passes.
    ASSERT_GT(a.size(), 1U);
    for (std::size_t p = 0; p < a.size(); ++p) {
        // Wall-clock time differs between runs and is part of the statistics comparison, so it is
        // cleared on both sides.
        a[p].statistics.duration = b[p].statistics.duration = 0;
        EXPECT_EQ(a[p].statistics, b[p].statistics) << "pass " << p;
        EXPECT_EQ(a[p].status, b[p].status);
        EXPECT_EQ(a[p].tree, b[p].tree);
    }
}

TEST(ConTreeLds, TimeLimitEndsWithTheReturnedTreesError) {
    std::mt19937_64 rng(23);
    // The data must stay too large to be solved within the 0.05 seconds below, or the run would
    // end as Optimal instead of TimeLimit.
    const Case c = contree_test::uniform_case(rng, 400, 6, 2);
    for (const SplitSelection selection : {SplitSelection::Mid, SplitSelection::First}) {
        Settings s;
        s.max_depth = 4;
        s.max_time = 0.05;
        s.selection = selection;
        const std::vector<Pass> run = passes(c, s);
        EXPECT_EQ(run.back().status, ConTreeStatus::TimeLimit);
        // The limit can strike in the middle of a pass, yet the tree read from the cache must
        // still carry exactly the reported error.
        EXPECT_EQ(run.back().tree.nodes[0].error, run.back().statistics.error);
        // Passes completed before the limit are checked as well, so no snapshot may hold errors
        // its own tree does not produce.
        for (const Pass& pass : run) {
            const auto mismatch = contree_test::check_routed_errors(pass.tree, c);
            ASSERT_FALSE(mismatch.has_value()) << *mismatch;
        }
    }
}

}  // namespace
