// ConTree against the brute force on thousands of tiny data sets, in every
// split selection and with the depth-2 solver on and off; its counters and
// statuses on hand-worked cases; repeatable random runs; max_error, max_gap
// and time limits; and a dive as deep as the rows on a small caller stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/search/oracle.hpp"
#include "platform/stop.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::continuous_tree::ConTree;
using contree::algorithms::shared::ConTreeStatistics;
using contree::algorithms::shared::ConTreeStatus;
using contree::common::none;
using contree::data::view::DataView;
using contree_test::BruteForce;
using contree_test::Case;
using contree_test::columns;

struct Settings {
    std::uint64_t min_sup = 1;
    std::uint64_t max_depth = 3;
    double max_time = 600.0;
    std::uint64_t max_error = none;
    SplitSelection selection = SplitSelection::Mid;
    std::uint64_t max_gap = 0;
    bool heuristic = false;
    bool fast_d2 = true;
    std::optional<std::uint64_t> seed;
};

struct Outcome {
    ConTreeStatistics statistics;
    ConTreeStatus status;
    contree::tree::Tree tree;
};

Outcome run(const Case& c, const Settings& s) {
    const auto dataset = c.dataset();
    ConTree search(s.min_sup, s.max_depth, s.max_time, s.max_error, s.selection, s.max_gap, s.heuristic, s.fast_d2);
    if (s.seed) {
        search = std::move(search).with_random_state(*s.seed);
    }
    const DataView root = DataView::root(dataset, s.heuristic);
    search.fit(root);
    return {search.statistics, search.status, search.solution};
}

const char* name(SplitSelection s) {
    return s == SplitSelection::Mid ? "mid" : s == SplitSelection::First ? "first" : "random";
}

TEST(ConTree, MatchesTheBruteForceInEveryMode) {
    std::mt19937_64 rng(20261219);
    for (int trial = 0; trial < contree_test::data_sets(2500); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t min_sup = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
        if (2 * min_sup > c.rows) {
            continue;
        }
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(0, 4)(rng);
        BruteForce brute(c, min_sup);
        const std::uint64_t optimum = brute.best(depth);
        for (const contree_test::Mode& mode : contree_test::all_modes) {
            for (const bool fast_d2 : {true, false}) {
                Settings s;
                s.min_sup = min_sup;
                s.max_depth = depth;
                s.selection = mode.selection;
                s.heuristic = mode.heuristic;
                s.fast_d2 = fast_d2;
                s.seed = trial;
                const Outcome r = run(c, s);
                const std::string where = std::string(name(mode.selection)) + (mode.heuristic ? "+gini" : "") +
                                          (fast_d2 ? " d2" : "") + " depth " + std::to_string(depth) +
                                          " min_sup " + std::to_string(min_sup) + " " + c.describe();
                ASSERT_EQ(r.statistics.error, optimum) << where;
                ASSERT_EQ(r.status, ConTreeStatus::Optimal) << where;
                ASSERT_TRUE(r.tree.validate_from(0, 0).has_value()) << where;
                ASSERT_EQ(r.tree.nodes[0].error, optimum) << where;
                std::uint64_t tree_depth = 0;
                const auto mismatch = contree_test::check_routed_errors(r.tree, c, &tree_depth);
                ASSERT_FALSE(mismatch.has_value()) << *mismatch << " " << where;
                ASSERT_LE(tree_depth, depth) << where;
            }
        }
    }
}

// A gap lets the search stop early, never further than the gap from the
// optimum, and it then claims only the bound.
TEST(ConTree, GapStaysWithinTheGapOfTheOptimum) {
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < contree_test::data_sets(1500); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(1, 4)(rng);
        const std::uint64_t gap = std::uniform_int_distribution<std::uint64_t>(1, 4)(rng);
        BruteForce brute(c, 1);
        const std::uint64_t optimum = brute.best(depth);
        for (const SplitSelection selection : {SplitSelection::Mid, SplitSelection::First}) {
            Settings s;
            s.max_depth = depth;
            s.max_gap = gap;
            s.selection = selection;
            const Outcome r = run(c, s);
            ASSERT_LE(r.statistics.error, optimum + gap) << c.describe();
            ASSERT_GE(r.statistics.error, optimum) << c.describe();
            ASSERT_EQ(r.status, ConTreeStatus::ErrorBoundReached);
            const auto mismatch = contree_test::check_routed_errors(r.tree, c);
            ASSERT_FALSE(mismatch.has_value()) << *mismatch;
        }
    }
}

// The example where the gap rules stop one short of the optimum: the
// search may not call its tree optimal.
TEST(ConTree, GapThatMissesTheOptimumIsNotReportedOptimal) {
    const Case c = columns({{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}}, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1});
    Settings s;
    s.max_depth = 1;
    s.max_gap = 1;
    const Outcome r = run(c, s);
    EXPECT_LE(r.statistics.error, 2U);
    EXPECT_EQ(r.status, ConTreeStatus::ErrorBoundReached);
    s.max_gap = 0;
    const Outcome exact = run(c, s);
    EXPECT_EQ(exact.statistics.error, 1U);
    EXPECT_EQ(exact.status, ConTreeStatus::Optimal);
}

// Hand-worked: x = 1..4, y = 0 0 1 1, depth 1. The midpoint candidate (2
// rows left) splits perfectly: two child expansions, two new entries, the
// zero exit before any other candidate.
TEST(ConTree, CountersOfAPerfectMidpointSplit) {
    const Case c = columns({{1}, {2}, {3}, {4}}, {0, 0, 1, 1});
    Settings s;
    s.max_depth = 1;
    const Outcome r = run(c, s);
    EXPECT_EQ(r.statistics.error, 0U);
    EXPECT_EQ(r.statistics.general_solver_calls, 2U);
    EXPECT_EQ(r.statistics.specialized_solver_calls, 0U);
    EXPECT_EQ(r.statistics.cache_hits, 0U);
    EXPECT_EQ(r.statistics.cache_size, 3U);
    EXPECT_EQ(r.statistics.n_samples, 4U);
    EXPECT_EQ(r.statistics.n_features, 1U);
    EXPECT_EQ(r.status, ConTreeStatus::Optimal);
    ASSERT_EQ(r.tree.nodes.size(), 3U);
    EXPECT_EQ(r.tree.nodes[0].threshold, 2.5);
    EXPECT_EQ(r.tree.nodes[1].label, 0U);
    EXPECT_EQ(r.tree.nodes[2].label, 1U);
}

// Hand-worked: two copies of one feature, x = 1..4, y = 0 1 0 1, depth 1.
// Feature 0, queue order: t = 1 (2 | 2 rows: 1 + 1, not below the leaf
// error 2; excess 0 strikes out t alone), then the right part t = 2 (3 | 1
// rows: 1 + 0, the record drops to 1), then the left part [0, 0], pruned by
// its right neighbour's right error 1 against the bound 1. Feature 1 tries
// t = 1 again: both children are completed entries (two cache hits), the
// total 2 exceeds the bound 1 by 1, and the gap of 1 strikes out t = 0 and
// t = 2. Four entries besides the root, six child expansions.
TEST(ConTree, CountersWithCacheHits) {
    const Case c = columns({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0, 1, 0, 1});
    Settings s;
    s.max_depth = 1;
    const Outcome r = run(c, s);
    EXPECT_EQ(r.statistics.error, 1U);
    EXPECT_EQ(r.statistics.general_solver_calls, 6U);
    EXPECT_EQ(r.statistics.cache_hits, 2U);
    EXPECT_EQ(r.statistics.cache_size, 5U);
    EXPECT_EQ(r.statistics.specialized_solver_calls, 0U);
    ASSERT_EQ(r.tree.nodes.size(), 3U);
    EXPECT_EQ(r.tree.nodes[0].feature, 0U);
    EXPECT_EQ(r.tree.nodes[0].threshold, 3.5);
    EXPECT_EQ(r.tree.nodes[1].label, 0U);
    EXPECT_EQ(r.tree.nodes[1].error, 1U);
    EXPECT_EQ(r.tree.nodes[2].label, 1U);
}

// x = 1..5, y = 0 0 0 1 2, depth 1: the midpoint cut (2 | 3) totals 2, not
// below the leaf error 2; the right part's midpoint (3 | 2) totals 1 and
// wins; the cut 4 | 1 only ties it. Its right child holds one row of class 1
// and one of class 2: the general search's leaf takes the last tied class.
TEST(ConTree, ChildLeavesTakeTheLastTiedClass) {
    const Case c = columns({{1}, {2}, {3}, {4}, {5}}, {0, 0, 0, 1, 2});
    Settings s;
    s.max_depth = 1;
    const Outcome r = run(c, s);
    EXPECT_EQ(r.statistics.error, 1U);
    ASSERT_EQ(r.tree.nodes.size(), 3U);
    EXPECT_EQ(r.tree.nodes[0].threshold, 3.5);
    EXPECT_EQ(r.tree.nodes[1].label, 0U);
    EXPECT_EQ(r.tree.nodes[2].label, 2U);
    EXPECT_EQ(r.tree.nodes[2].error, 1U);
}

TEST(ConTree, LeafCasesAndTheirStatuses) {
    struct Case_ {
        const char* what;
        Case data;
        Settings settings;
        std::uint64_t error;
        ConTreeStatus status;
        std::uint64_t label;
    };
    Settings depth0;
    depth0.max_depth = 0;
    Settings gap1;
    gap1.max_gap = 1;
    Settings gap_wide;
    gap_wide.max_gap = 2;
    Settings plain;
    Settings half;
    half.min_sup = 2;
    const Case one_class = columns({{1}, {2}, {3}}, {1, 1, 1});
    const Case mixed = columns({{1}, {2}, {3}, {4}}, {0, 1, 1, 0});
    const Case flat = columns({{5}, {5}, {5}, {5}}, {0, 1, 1, 0});
    const std::vector<Case_> cases = {
        {"one class", one_class, plain, 0, ConTreeStatus::Optimal, 1},
        {"one class with a gap", one_class, gap1, 0, ConTreeStatus::ErrorBoundReached, 1},
        {"depth 0", mixed, depth0, 2, ConTreeStatus::Optimal, 1},
        {"gap at least the leaf error", mixed, gap_wide, 2, ConTreeStatus::ErrorBoundReached, 1},
        {"no candidate", flat, plain, 2, ConTreeStatus::Optimal, 1},
    };
    for (const Case_& k : cases) {
        const Outcome r = run(k.data, k.settings);
        EXPECT_EQ(r.statistics.error, k.error) << k.what;
        EXPECT_EQ(r.status, k.status) << k.what;
        ASSERT_EQ(r.tree.nodes.size(), 1U) << k.what;
        EXPECT_EQ(r.tree.nodes[0].label, k.label) << k.what;  // the last of the tied classes
        EXPECT_EQ(r.statistics.general_solver_calls, 0U) << k.what;
        EXPECT_EQ(r.statistics.cache_size, 1U) << k.what;
    }
}

TEST(ConTree, DepthTwoGoesToTheSpecialisedSolver) {
    const Case c = columns({{1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}}, {0, 1, 0, 1, 1});
    Settings s;
    s.max_depth = 2;
    const Outcome r = run(c, s);
    EXPECT_EQ(r.statistics.general_solver_calls, 0U);
    EXPECT_GE(r.statistics.specialized_solver_calls, 1U);
    EXPECT_EQ(r.statistics.error, BruteForce(c, 1).best(2));
}

// Only trees below max_error are searched; without one the root leaf comes
// back with its own error.
TEST(ConTree, MaxErrorIsAnExclusiveBound) {
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < contree_test::data_sets(800); ++trial) {
        const Case c = contree_test::random_case(rng);
        const std::uint64_t depth = std::uniform_int_distribution<std::uint64_t>(0, 3)(rng);
        BruteForce brute(c, 1);
        const std::uint64_t optimum = brute.best(depth);
        const std::uint64_t leaf = brute.leaf_error((std::uint64_t{1} << c.rows) - 1);
        for (std::uint64_t max_error = 0; max_error <= leaf + 1; ++max_error) {
            Settings s;
            s.max_depth = depth;
            s.max_error = max_error;
            const Outcome r = run(c, s);
            const std::uint64_t expected = optimum < max_error ? optimum : leaf;
            ASSERT_EQ(r.statistics.error, expected) << "max_error " << max_error << " " << c.describe();
            ASSERT_FALSE(contree_test::check_routed_errors(r.tree, c).has_value());
            if (optimum >= max_error) {
                ASSERT_EQ(r.tree.nodes.size(), 1U);
            }
        }
    }
}

TEST(ConTree, SeededRandomRunsRepeatEveryCounter) {
    std::mt19937_64 rng(11);
    Case c;
    c.rows = 100;
    c.features = 3;
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        for (std::uint64_t f = 0; f < c.features; ++f) {
            c.values.push_back(std::uniform_int_distribution<int>(0, 60)(rng) * 0.25);
        }
        c.labels.push_back(std::uniform_int_distribution<std::uint64_t>(0, 2)(rng));
    }
    Settings s;
    s.max_depth = 3;
    s.selection = SplitSelection::Random;
    s.fast_d2 = false;
    std::vector<ConTreeStatistics> by_seed;
    for (const std::uint64_t seed : {1ULL, 2ULL}) {
        s.seed = seed;
        Outcome a = run(c, s);
        Outcome b = run(c, s);
        a.statistics.duration = b.statistics.duration = 0;
        EXPECT_EQ(a.statistics, b.statistics);
        EXPECT_EQ(a.tree, b.tree);
        by_seed.push_back(a.statistics);
    }
    EXPECT_EQ(by_seed[0].error, by_seed[1].error);
    // Different draws take different paths to the same optimum.
    EXPECT_NE(by_seed[0].general_solver_calls, by_seed[1].general_solver_calls);
}

TEST(ConTree, TimeLimitReturnsTheTreeItReports) {
    std::mt19937_64 rng(3);
    const Case c = contree_test::uniform_case(rng, 400, 6, 2);
    for (const SplitSelection selection : {SplitSelection::Mid, SplitSelection::First}) {
        Settings s;
        s.max_depth = 4;
        s.max_time = 0.02;
        s.selection = selection;
        const Outcome r = run(c, s);
        EXPECT_EQ(r.status, ConTreeStatus::TimeLimit);
        EXPECT_TRUE(r.tree.validate_from(0, 0).has_value());
        EXPECT_EQ(r.tree.nodes[0].error, r.statistics.error);
        const auto mismatch = contree_test::check_routed_errors(r.tree, c);
        EXPECT_FALSE(mismatch.has_value()) << *mismatch;
    }
    // A small depth-2 solve reads no clock: a search it solves whole is not
    // "time_limit", however little time it was given.
    const Case small = columns({{1, 3}, {2, 1}, {3, 4}, {4, 2}}, {0, 1, 1, 0});
    Settings quick;
    quick.max_depth = 2;
    quick.max_time = 1e-300;
    const Outcome solved = run(small, quick);
    EXPECT_EQ(solved.status, ConTreeStatus::Optimal);
    EXPECT_EQ(solved.statistics.error, BruteForce(small, 1).best(2));
}

// A stop check that asks to stop at its n-th poll: the search ends as at
// its time limit, with a tree whose reported errors are its own.
class StopAfter final : public platform::StopCheck {
public:
    explicit StopAfter(std::uint64_t polls) : left_(polls) {}
    bool stop_requested() override {
        if (left_ > 0) {
            --left_;
        }
        return left_ == 0;
    }
    std::uint64_t left() const { return left_; }

private:
    std::uint64_t left_;
};

TEST(ConTree, StopCheckEndsTheSearchAsTheClockDoes) {
    std::mt19937_64 rng(5);
    const Case c = contree_test::uniform_case(rng, 300, 5, 3);
    const auto dataset = c.dataset();
    const DataView root = DataView::root(dataset, false);
    for (const std::uint64_t polls : {1, 5, 50}) {
        StopAfter stop(polls);
        ConTree search(1, 4, 600.0, none, SplitSelection::Mid, 0, false, true);
        search.set_stop_check(&stop);
        search.fit(root);
        EXPECT_EQ(stop.left(), 0u) << polls;
        EXPECT_EQ(search.status, ConTreeStatus::TimeLimit) << polls;
        ASSERT_TRUE(search.solution.validate_from(0, 0).has_value()) << polls;
        EXPECT_EQ(search.solution.nodes[0].error, search.statistics.error);
        const auto mismatch = contree_test::check_routed_errors(search.solution, c);
        EXPECT_FALSE(mismatch.has_value()) << *mismatch;
    }
}

// A deep search runs on a thread with a stack of its own, but a stop check
// may need the caller's thread (the one that sees Ctrl-C): it is asked only
// there, and its answer still ends the search.
class CallerThreadStop final : public platform::StopCheck {
public:
    explicit CallerThreadStop(std::uint64_t polls) : left_(polls), caller_(pthread_self()) {}
    bool stop_requested() override {
        other_thread_ = other_thread_ || !pthread_equal(pthread_self(), caller_);
        if (left_ > 0) {
            --left_;
        }
        return left_ == 0;
    }
    bool asked_elsewhere() const { return other_thread_; }
    std::uint64_t left() const { return left_; }

private:
    std::uint64_t left_;
    pthread_t caller_;
    bool other_thread_ = false;
};

TEST(ConTree, DeepSearchAsksItsStopCheckOnTheCallersThread) {
    // Every point twice with two labels: no tree is perfect, so the search
    // cannot end early at error 0 and is still running when it is asked.
    std::mt19937_64 rng(9);
    Case c = contree_test::uniform_case(rng, 3000, 6, 3);
    const Case twin = c;
    c.rows *= 2;
    c.values.insert(c.values.end(), twin.values.begin(), twin.values.end());
    for (const std::uint64_t label : twin.labels) {
        c.labels.push_back((label + 1) % 3);
    }
    const auto dataset = c.dataset();
    const DataView root = DataView::root(dataset, false);
    CallerThreadStop stop(3);
    ConTree search(1, 40, 600.0, none, SplitSelection::Mid, 0, false, true);
    search.set_stop_check(&stop);
    search.fit(root);
    EXPECT_FALSE(stop.asked_elsewhere());
    EXPECT_EQ(stop.left(), 0u);
    EXPECT_EQ(search.status, ConTreeStatus::TimeLimit);
    ASSERT_TRUE(search.solution.validate_from(0, 0).has_value());
    const auto mismatch = contree_test::check_routed_errors(search.solution, c);
    EXPECT_FALSE(mismatch.has_value()) << *mismatch;
}

// Alternating labels with an unbounded depth: every Gini-best cut peels one
// row and the larger side is solved first, so the first dive is as deep as
// the rows. It must finish even when the caller's stack is small.
TEST(ConTree, DiveAsDeepAsTheRowsOnASmallCallerStack) {
    Case c;
    c.rows = 2000;
    c.features = 1;
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        c.values.push_back(static_cast<double>(r));
        c.labels.push_back(r % 2);
    }
    struct Job {
        const Case* c;
        Outcome result;
        std::string failure;
    } job{&c, {}, {}};
    auto body = [](void* raw) -> void* {
        Job* j = static_cast<Job*>(raw);
        try {
            Settings s;
            s.max_depth = 1000000;
            s.selection = SplitSelection::First;
            s.heuristic = true;
            j->result = run(*j->c, s);
        } catch (const std::exception& e) {
            j->failure = e.what();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(job.failure, "");
    EXPECT_EQ(job.result.statistics.error, 0U);
    EXPECT_EQ(job.result.status, ConTreeStatus::Optimal);
    std::uint64_t depth = 0;
    const auto mismatch = contree_test::check_routed_errors(job.result.tree, c, &depth);
    EXPECT_FALSE(mismatch.has_value()) << *mismatch;
    EXPECT_GT(depth, 500U);
}

TEST(ConTree, HugeDepthsDoNotOverflow) {
    const Case c = columns({{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}}, {0, 1, 1, 0, 1});
    const std::uint64_t optimum = BruteForce(c, 1).best(64);
    for (const std::uint64_t depth : {std::uint64_t{5}, std::uint64_t{6}, ~std::uint64_t{0}, ~std::uint64_t{0} - 1}) {
        for (const bool fast_d2 : {true, false}) {
            Settings s;
            s.max_depth = depth;
            s.fast_d2 = fast_d2;
            const Outcome r = run(c, s);
            EXPECT_EQ(r.statistics.error, optimum) << depth;
            EXPECT_FALSE(contree_test::check_routed_errors(r.tree, c).has_value());
        }
    }
}

}  // namespace
