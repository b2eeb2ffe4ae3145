// The information-gain solver's fast search against the search as written.
// Behind a wrapper the misclassification count takes the written search
// (exact gains for every pair, stops at zero error); the native count takes
// the pass over distinct candidates with gains screened through the table
// of entropy masses. Both must give the same tree, node for node, scores
// bit for bit. Also the screen itself against exact gains on random counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/heuristics/helpers/entropy.hpp"
#include "quorra/algorithms/common/heuristics/helpers/scorers.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/gain_screen.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"
#include "quorra/depth2/repeated_features.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace {

using quorra::algorithms::common::errors::ErrorResult;
using quorra::algorithms::common::errors::NativeError;
using quorra::algorithms::common::heuristics::helpers::entropy;
using quorra::algorithms::common::heuristics::helpers::information_gain;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::EntropyMassTable;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::GainScreen;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::InfoGainMaximizer;

// The misclassification count under another address: the solver cannot
// tell it is the count, so it runs the written search.
ErrorResult wrapped_count(std::span<const std::uint64_t> counts) {
    return quorra::algorithms::common::errors::classification_error(counts);
}

// The nodes one per line, scores to the last bit, for a failure message.
std::string describe(const quorra::tree::Tree& tree) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& node : tree.nodes) {
        out << "\n  test " << (node.test ? std::to_string(*node.test) : "-") << " score ";
        if (node.score) {
            out << *node.score;
        } else {
            out << "-";
        }
        out << " value " << node.value.value_or(-1.0) << " error " << node.error << " links " << node.left << " "
            << node.right;
    }
    return out.str();
}

struct Counts {
    int trees = 0;
    int depth_two = 0;
};

// Both solvers on one cover at depths 1 and 2, and at depth 1 the head of
// the information-gain heuristic's order.
void expect_same_trees(InfoGainMaximizer& native, InfoGainMaximizer& written, quorra::cover::Cover& cover,
                       std::uint64_t min_sup, Counts& counts) {
    for (const std::uint64_t depth : {1U, 2U}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth << " min_sup " << min_sup);
        const auto fast = native.fit(min_sup, depth, cover);
        const auto slow = written.fit(min_sup, depth, cover);
        ASSERT_EQ(fast.has_value(), slow.has_value());
        if (!fast) {
            EXPECT_EQ(fast.error().kind(), slow.error().kind());
            continue;
        }
        ++counts.trees;
        counts.depth_two += fast->nodes.size() == 7 ? 1 : 0;
        EXPECT_EQ(*fast, *slow) << "fast:" << describe(*fast) << "\nwritten:" << describe(*slow);
        if (depth == 1) {
            std::vector<std::uint64_t> order =
                quorra::algorithms::common::utils::find_valid_split_attributes(cover, min_sup, std::nullopt, std::nullopt);
            (void)quorra::algorithms::common::heuristics::InformationGain().compute(cover, order);
            EXPECT_EQ(fast->nodes[0].test, order.front());
        }
    }
}

// Both solvers on `rounds` data sets from `draw(rng, round)`, the cover
// branched below its root on odd rounds.
template <typename Draw>
Counts compare_over(std::uint64_t seed, int rounds, const Draw& draw) {
    std::mt19937_64 rng(seed);
    InfoGainMaximizer native;
    InfoGainMaximizer written{NativeError(&wrapped_count)};
    Counts counts;
    for (int round = 0; round < rounds; ++round) {
        auto [data, min_sup] = draw(rng, round);
        auto cover = oracle::make_cover(data);
        if (round % 2 == 1) {
            cover.branch_on(2 * (round % data.n_features) + (round % 4 == 1 ? 1 : 0));
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        expect_same_trees(native, written, cover, min_sup, counts);
    }
    return counts;
}

TEST(InfoGainSearch, NativeCountGivesTheTreeOfTheWrittenSearch) {
    const Counts counts = compare_over(91, 1500, [](std::mt19937_64& rng, int round) {
        // Mostly few rows, where sides are often pure and gains tie; some
        // sets over several words, some with many classes.
        const std::size_t max_rows = round % 5 == 0 ? 300 : 30;
        const std::size_t max_classes = round % 7 == 0 ? 9 : 3;
        auto drawn =
            oracle::random_case(rng, {.min_rows = 1, .max_rows = max_rows, .min_features = 1, .max_features = 8,
                                      .max_classes = max_classes, .min_density = 0.05, .max_density = 0.95});
        depth2_testing::add_repeated_features(rng, drawn.data, 0, 6);
        return drawn;
    });
    EXPECT_GT(counts.depth_two, 1000);
}

// Rows in classes that mirror each other give real ties broken only by
// rounding (the classes' terms summed in another order): class c of a row
// is a function of two features, with three or four classes.
TEST(InfoGainSearch, RoundingTiesBetweenMirroredClassesGiveTheWrittenTree) {
    const Counts counts = compare_over(5, 400, [](std::mt19937_64& rng, int round) {
        auto drawn = oracle::random_case(rng, {.min_rows = 8, .max_rows = 120, .min_features = 3, .max_features = 7,
                                               .min_classes = 3, .max_classes = 4, .max_min_sup = 2});
        oracle::Dataset& data = drawn.data;
        for (std::size_t r = 0; r < data.n_rows(); ++r) {
            data.labels[r] = (2 * data.rows[r][0] + data.rows[r][1] + static_cast<std::size_t>(round)) % data.n_classes;
        }
        depth2_testing::add_repeated_features(rng, data, 0, 4);
        return drawn;
    });
    EXPECT_GT(counts.depth_two, 300);
}

// The screen on random nodes from a handful of rows to millions: the gain
// read from the table is within a small fraction of the margin of the exact
// one, and a split is never ruled out against a best it beats, or equals.
TEST(InfoGainSearch, ScreenNeverRulesOutASplitThatBeatsOrTiesTheBest) {
    std::mt19937_64 rng(3);
    EntropyMassTable table;
    int near = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n_classes = std::uniform_int_distribution<std::size_t>(2, round % 10 == 0 ? 40 : 5)(rng);
        const std::uint64_t scale = std::uint64_t{1} << std::uniform_int_distribution<int>(1, 21)(rng);
        std::vector<std::uint64_t> parent(n_classes), zero(n_classes), one(n_classes);
        std::uint64_t rows = 0;
        for (std::size_t c = 0; c < n_classes; ++c) {
            parent[c] = std::uniform_int_distribution<std::uint64_t>(0, scale)(rng);
            rows += parent[c];
        }
        if (rows < 2) {
            continue;
        }
        // A side of the node, split in two.
        const double keep = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        const double cut = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        for (std::size_t c = 0; c < n_classes; ++c) {
            const std::uint64_t side = std::binomial_distribution<std::uint64_t>(parent[c], keep)(rng);
            zero[c] = std::binomial_distribution<std::uint64_t>(side, cut)(rng);
            one[c] = side - zero[c];
        }
        table.extend_to(rows);
        const double* t = table.data();
        double mass = 0.0;
        std::uint64_t n_zero = 0, n_one = 0;
        for (std::size_t c = 0; c < n_classes; ++c) {
            mass -= t[zero[c]] + t[one[c]];
            n_zero += zero[c];
            n_one += one[c];
        }
        mass += t[n_zero] + t[n_one];
        const double parent_entropy = entropy(parent);
        const double gain = information_gain(parent, zero, one, parent_entropy);
        const double rows_d = static_cast<double>(rows);
        const double margin = GainScreen::margin(rows, n_classes);
        ASSERT_LE(std::abs((parent_entropy - mass / rows_d) - gain), margin / 1000) << "round " << round;
        ASSERT_LE(gain, parent_entropy);

        const GainScreen screen(rows, n_classes, parent_entropy);
        for (const double best : {gain, std::nextafter(gain, -1.0), std::nextafter(gain, 10.0), gain - margin / 4}) {
            if (best > parent_entropy) {
                continue;
            }
            ++near;
            if (gain > best) {
                ASSERT_LE(mass, screen.bound(best)) << "round " << round;
            }
            if (gain >= best) {
                ASSERT_LE(mass, screen.tie_bound(best)) << "round " << round;
            }
        }
        // Far below the best, the split is ruled out.
        if (gain + 4 * margin < parent_entropy) {
            EXPECT_GT(mass, screen.bound(gain + 4 * margin)) << "round " << round;
        }
    }
    EXPECT_GT(near, 50000);
}

TEST(InfoGainSearch, NothingBeatsABestEqualToTheNodesEntropy) {
    const GainScreen screen(100, 2, 0.75);
    EXPECT_EQ(screen.bound(0.75), -std::numeric_limits<double>::infinity());
    EXPECT_GT(screen.tie_bound(0.75), 0.0);  // a pure split still ties
    EXPECT_GT(screen.bound(0.5), 25.0);
    EXPECT_LT(screen.bound(0.5), 25.0 + 1e-6);
}

TEST(InfoGainSearch, TableHoldsMLog2M) {
    EntropyMassTable table;
    table.extend_to(3);
    table.extend_to(9);
    table.extend_to(4);  // never shrinks
    ASSERT_EQ(table.size(), 10U);
    EXPECT_EQ(table.data()[0], 0.0);
    EXPECT_EQ(table.data()[1], 0.0);
    EXPECT_EQ(table.data()[2], 2.0);
    EXPECT_EQ(table.data()[8], 24.0);
    EXPECT_EQ(table.data()[9], 9.0 * std::log2(9.0));
}

}  // namespace
