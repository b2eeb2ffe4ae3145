// Searches deep enough to fold their views (a node below the root with
// four levels or more to go, and enough rows), on data whose optimum is
// known without a brute force: over one feature, a tree of depth d can cut
// the sorted rows into any 2^d runs or fewer, and no more, so the optimum is
// the best such cut, found by dynamic programming over the runs of equal
// values. A second feature holds the first one's values negated: the same
// cuts, in the opposite order, so the optimum stays and every split routes
// a feature other than its own. Every search and mode must reach that
// optimum, and the tree read out must make the errors it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "contree/search/oracle.hpp"
#include "contree/search/search_runs.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree_test::Case;
using contree_test::SearchSettings;

// The least error of cutting the rows, by value of feature 0, into at most
// 2^depth runs, cuts only between distinct values.
std::uint64_t best_interval_error(const Case& c, std::uint64_t depth) {
    std::map<double, std::map<std::uint64_t, std::uint64_t>> by_value;
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        ++by_value[c.value(r, 0)][c.labels[r]];
    }
    std::vector<std::map<std::uint64_t, std::uint64_t>> blocks;
    for (const auto& [value, counts] : by_value) {
        blocks.push_back(counts);
    }
    const std::uint64_t b = blocks.size();
    const std::uint64_t most = depth >= 63 ? b : std::min<std::uint64_t>(b, std::uint64_t{1} << depth);
    // error[i][j]: the rows of blocks i .. j - 1 not of their commonest class.
    std::vector<std::vector<std::uint64_t>> error(b + 1, std::vector<std::uint64_t>(b + 1, 0));
    for (std::uint64_t i = 0; i < b; ++i) {
        std::map<std::uint64_t, std::uint64_t> counts;
        std::uint64_t rows = 0;
        std::uint64_t top = 0;
        for (std::uint64_t j = i; j < b; ++j) {
            for (const auto& [label, n] : blocks[j]) {
                top = std::max(top, counts[label] += n);
                rows += n;
            }
            error[i][j + 1] = rows - top;
        }
    }
    const std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    // best[j]: the least error of blocks 0 .. j - 1 in at most m runs.
    std::vector<std::uint64_t> best(b + 1, none);
    best[0] = 0;
    for (std::uint64_t m = 1; m <= most; ++m) {
        std::vector<std::uint64_t> next(b + 1, none);
        next[0] = 0;
        for (std::uint64_t j = 1; j <= b; ++j) {
            for (std::uint64_t i = 0; i < j; ++i) {
                if (best[i] != none) {
                    next[j] = std::min(next[j], best[i] + error[i][j]);
                }
            }
        }
        best = next;
    }
    return best[b];
}

Case mirrored(const std::vector<double>& values, const std::vector<std::uint64_t>& labels) {
    Case c;
    c.rows = values.size();
    c.features = 2;
    for (const double v : values) {
        c.values.push_back(v);
        c.values.push_back(-v);
    }
    c.labels = labels;
    return c;
}

void expect_optimal(const Case& c, const SearchSettings& s, std::uint64_t optimum) {
    const contree_test::SearchOutcome outcomes[] = {contree_test::run_contree(c, s), contree_test::run_lds(c, s)};
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.error, optimum) << s.describe();
        EXPECT_EQ(outcome.status, contree::algorithms::shared::ConTreeStatus::Optimal) << s.describe();
        const auto routed = contree_test::check_routed_errors(outcome.tree, c);
        EXPECT_FALSE(routed.has_value()) << *routed << " " << s.describe();
    }
}

TEST(DeepSearch, FoldingSearchesFindTheBestCutOfOneFeature) {
    std::mt19937_64 random(77);
    for (int round = 0; round < contree_test::data_sets(3); ++round) {
        const std::uint64_t rows = 256 + random() % 40;
        const std::uint64_t classes = 2 + random() % 2;
        std::vector<double> values(rows);
        std::vector<std::uint64_t> labels(rows);
        for (std::uint64_t r = 0; r < rows; ++r) {
            values[r] = static_cast<double>(random() % 40);
            // Runs of one class, now and then broken: trees worth searching.
            labels[r] = (static_cast<std::uint64_t>(values[r]) / 5 + (random() % 5 == 0 ? 1 : 0)) % classes;
        }
        const Case c = mirrored(values, labels);
        for (const auto mode : contree_test::all_modes) {
            SearchSettings s;
            s.max_depth = 5;
            s.selection = mode.selection;
            s.heuristic = mode.heuristic;
            s.seed = static_cast<std::uint64_t>(round);
            expect_optimal(c, s, best_interval_error(c, s.max_depth));
        }
    }
}

TEST(DeepSearch, ADiveAsDeepAsTheRowsEndsAtTheOptimum) {
    // Alternating labels along distinct values: the first candidate in
    // index order and the best by Gini both take one row off, so the greedy
    // dive of ConTree-LDS's first pass and of "first" goes as deep as the
    // rows. A depth of ten already reaches error 0.
    const std::uint64_t rows = 600;
    std::vector<double> values(rows);
    std::vector<std::uint64_t> labels(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
        values[r] = static_cast<double>(r);
        labels[r] = r % 2;
    }
    const Case c = mirrored(values, labels);
    for (const auto mode : contree_test::all_modes) {
        for (const std::uint64_t depth : {rows - 1, std::uint64_t{1} << 40}) {
            SearchSettings s;
            s.max_depth = depth;
            s.selection = mode.selection;
            s.heuristic = mode.heuristic;
            expect_optimal(c, s, 0);
        }
    }
}

}  // namespace
