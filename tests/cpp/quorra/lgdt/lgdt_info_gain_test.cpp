// LGDT under the information-gain criterion: its solver's fast search must
// grow the tree that the search as written grows (the same solver behind an
// error function it cannot tell from the misclassification count), node for
// node and score for score, at every depth and below every node.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace {

using quorra::algorithms::common::errors::ErrorResult;
using quorra::algorithms::common::errors::NativeError;
using quorra::algorithms::greedy::lgdt::LGDT;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::InfoGainMaximizer;

ErrorResult wrapped_count(std::span<const std::uint64_t> counts) {
    return quorra::algorithms::common::errors::classification_error(counts);
}

TEST(LGDTInformationGain, FastSolverGrowsTheTreeOfTheWrittenSearch) {
    std::mt19937_64 rng(17);
    int grown = 0;
    for (int round = 0; round < 300; ++round) {
        const std::size_t max_rows = round % 3 == 0 ? 400 : 60;
        const std::size_t max_classes = round % 5 == 0 ? 6 : 3;
        auto [data, min_sup] = oracle::random_case(
            rng, {.min_rows = 1, .max_rows = max_rows, .min_features = 2, .max_features = 14,
                  .max_classes = max_classes, .min_density = 0.1, .max_density = 0.9, .max_min_sup = 5});
        // Half the sets get labels from a rule over three features with
        // noise, so that lookaheads find error-free sides.
        if (round % 2 == 0) {
            std::bernoulli_distribution noise(0.05);
            for (std::size_t r = 0; r < data.n_rows(); ++r) {
                const auto& row = data.rows[r];
                if (!noise(rng)) {
                    data.labels[r] = (row[0] != 0 ? row[1] : row[2 % data.n_features]) % data.n_classes;
                }
            }
        }
        const std::uint64_t depth = 1 + static_cast<std::uint64_t>(round % 6);
        SCOPED_TRACE(testing::Message() << "round " << round << " depth " << depth << " min_sup " << min_sup);
        auto cover_fast = oracle::make_cover(data);
        auto cover_written = oracle::make_cover(data);
        LGDT fast(std::make_unique<InfoGainMaximizer>(), min_sup, depth);
        LGDT written(std::make_unique<InfoGainMaximizer>(NativeError(&wrapped_count)), min_sup, depth);
        const auto a = fast.fit(cover_fast);
        const auto b = written.fit(cover_written);
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a) {
            EXPECT_EQ(a.error(), b.error());
            continue;
        }
        grown += fast.tree().nodes.size() > 7 ? 1 : 0;
        EXPECT_EQ(fast.tree(), written.tree());
        EXPECT_EQ(oracle::check_node_errors(fast.tree(), data, oracle::all_rows(data)), std::nullopt);
    }
    EXPECT_GT(grown, 60);
}

}  // namespace
