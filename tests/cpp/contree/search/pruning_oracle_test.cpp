// The pruning of the continuous searches against the brute force on data
// where it has work to do: more rows than the tiny cases, labels that a few
// thresholds mostly explain (so bounds get tight and most candidates are
// struck out), many ties, depths 2 to 4, every split selection, both
// searches, with max_error around the optimum and with gaps. A lower bound
// that is one too high anywhere changes an optimum here.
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
using contree_test::BruteForce;
using contree_test::Case;
using Settings = contree_test::SearchSettings;
using Outcome = contree_test::SearchOutcome;

// Values on a small grid (ties), labels from two or three random
// thresholds, a tenth of them flipped.
Case structured_case(std::mt19937_64& rng) {
    Case c;
    c.rows = std::uniform_int_distribution<std::uint64_t>(10, 26)(rng);
    c.features = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
    const std::uint64_t classes = std::uniform_int_distribution<std::uint64_t>(2, 3)(rng);
    const int grid = std::uniform_int_distribution<int>(4, 12)(rng);
    // Some features repeat an earlier one with a few values moved, so that
    // different paths reach the same row sets under different bounds.
    std::vector<int> copies(c.features, -1);
    for (std::uint64_t f = 1; f < c.features; ++f) {
        if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
            copies[f] = std::uniform_int_distribution<int>(0, static_cast<int>(f) - 1)(rng);
        }
    }
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        for (std::uint64_t f = 0; f < c.features; ++f) {
            double v = std::uniform_int_distribution<int>(0, grid)(rng);
            if (copies[f] >= 0 && std::uniform_int_distribution<int>(0, 3)(rng) != 0) {
                v = c.values[r * c.features + static_cast<std::uint64_t>(copies[f])];
            }
            c.values.push_back(v);
        }
    }
    const int cuts = std::uniform_int_distribution<int>(2, 3)(rng);
    std::vector<std::pair<std::uint64_t, double>> rule;
    for (int k = 0; k < cuts; ++k) {
        rule.emplace_back(std::uniform_int_distribution<std::uint64_t>(0, c.features - 1)(rng),
                          std::uniform_int_distribution<int>(0, grid)(rng) + 0.5);
    }
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        std::uint64_t label = 0;
        for (const auto& [f, at] : rule) {
            label += c.value(r, f) <= at ? 1 : 0;
        }
        label %= classes;
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
            label = std::uniform_int_distribution<std::uint64_t>(0, classes - 1)(rng);
        }
        c.labels.push_back(label);
    }
    return c;
}

std::string describe(const Settings& s, const Case& c) {
    return s.describe() + " " + c.describe();
}

// The result must be the optimum, or, with max_error at or below it, the
// root leaf; with a gap, within the gap of the optimum.
void check(const Outcome& r, const Case& c, const Settings& s, std::uint64_t optimum, std::uint64_t leaf,
           const std::string& where) {
    const auto mismatch = contree_test::check_routed_errors(r.tree, c);
    ASSERT_FALSE(mismatch.has_value()) << *mismatch << " " << where;
    ASSERT_EQ(r.tree.nodes[0].error, r.error) << where;
    if (s.max_error != none && s.max_error <= optimum) {
        ASSERT_EQ(r.error, leaf) << where;
        return;
    }
    if (s.max_gap == 0) {
        ASSERT_EQ(r.error, optimum) << where;
        ASSERT_EQ(r.status, ConTreeStatus::Optimal) << where;
    } else {
        ASSERT_GE(r.error, optimum) << where;
        ASSERT_LE(r.error, optimum + s.max_gap) << where;
    }
}

TEST(SearchPruning, ConTreeMatchesTheBruteForce) {
    std::mt19937_64 rng(4711);
    const SplitSelection selections[] = {SplitSelection::Mid, SplitSelection::First, SplitSelection::Random};
    for (int trial = 0; trial < contree_test::data_sets(600); ++trial) {
        const Case c = structured_case(rng);
        Settings s;
        s.min_sup = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 2 : 1;
        s.max_depth = std::uniform_int_distribution<std::uint64_t>(2, 4)(rng);
        BruteForce brute(c, s.min_sup);
        const std::uint64_t optimum = brute.best(s.max_depth);
        const std::uint64_t leaf = brute.best(0);
        const std::optional<std::uint64_t> bounds[] = {std::nullopt, optimum, optimum + 1, optimum + 3};
        for (const SplitSelection selection : selections) {
            for (const bool heuristic : {false, true}) {
                for (const bool fast_d2 : {true, false}) {
                    for (const auto& bound : bounds) {
                        s.selection = selection;
                        s.heuristic = heuristic;
                        s.fast_d2 = fast_d2;
                        s.max_error = bound.value_or(none);
                        s.max_gap = 0;
                        s.seed = static_cast<std::uint64_t>(trial);
                        const Outcome r = contree_test::run_contree(c, s);
                        check(r, c, s, optimum, leaf, describe(s, c));
                    }
                    s.max_error = none;
                    s.max_gap = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
                    s.seed = static_cast<std::uint64_t>(trial);
                    const Outcome r = contree_test::run_contree(c, s);
                    check(r, c, s, optimum, leaf, describe(s, c));
                }
            }
        }
    }
}

TEST(SearchPruning, LdsMatchesTheBruteForce) {
    std::mt19937_64 rng(1913);
    for (int trial = 0; trial < contree_test::data_sets(300); ++trial) {
        const Case c = structured_case(rng);
        Settings s;
        s.max_depth = std::uniform_int_distribution<std::uint64_t>(2, 4)(rng);
        BruteForce brute(c, s.min_sup);
        const std::uint64_t optimum = brute.best(s.max_depth);
        const std::uint64_t leaf = brute.best(0);
        for (const SplitSelection selection : {SplitSelection::Mid, SplitSelection::First}) {
            for (const std::uint64_t bound : {none, optimum + 1}) {
                s.selection = selection;
                s.heuristic = selection == SplitSelection::First;
                s.max_error = bound;
                s.seed = static_cast<std::uint64_t>(trial);
                const Outcome r = contree_test::run_lds(c, s);
                check(r, c, s, optimum, leaf, "lds " + describe(s, c));
            }
        }
    }
}

}  // namespace
