// The triangle of pair counts against class counts taken row by row, on
// covers whose rows fill their words and on covers whose rows are scattered
// over many words (packed before counting), over one block of words and
// several, built again and again into the same buffers with fewer and more
// candidates.
#include <gtest/gtest.h>

#include <random>

#include "quorra/algorithms/optimal/depth2/pair_counts.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace {

using quorra::algorithms::optimal::depth2::PairCounts;

TEST(PairCounts, MatchRowCountsDenseAndScattered) {
    std::mt19937_64 rng(23);
    PairCounts counts;  // one object: every build reuses the last one's storage
    for (int round = 0; round < 120; ++round) {
        // Every tenth cover spans more than one block of words (32), dense or
        // packed.
        const bool several_blocks = round % 10 == 0 || round % 10 == 5;
        const std::size_t n_rows = several_blocks ? std::uniform_int_distribution<std::size_t>(4300, 6000)(rng)
                                                  : std::uniform_int_distribution<std::size_t>(0, 700)(rng);
        const std::size_t n_features = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
        const std::size_t n_classes = std::uniform_int_distribution<std::size_t>(0, 3)(rng);
        oracle::Dataset data = oracle::random_dataset(rng, n_rows, n_features, std::max<std::size_t>(n_classes, 1),
                                                      round % 3 == 0 ? 0.1 : 0.5);
        data.n_classes = n_classes;
        auto cover = oracle::make_cover(data);
        oracle::Rows rows = oracle::all_rows(data);
        // Up to three restrictions: with density 0.1 and a value-1 test the
        // rows left are scattered thinly over every word.
        const int branches = round % 4;
        for (int b = 0; b < branches; ++b) {
            const std::size_t f = (round + 2 * b) % n_features;
            const bool value = (round / 4 + b) % 2 == 0;
            cover.branch_on(2 * f + (value ? 1 : 0));
            rows = oracle::select(data, rows, f, value);
        }
        std::vector<std::uint64_t> attributes;
        for (std::size_t f = 0; f < n_features; ++f) {
            attributes.push_back((f * 5 + round) % n_features);  // any order, repeats allowed
        }
        const std::uint64_t count_before = cover.count();
        counts.build(cover, attributes);
        ASSERT_EQ(cover.count(), count_before);
        ASSERT_EQ(counts.size(), attributes.size());
        ASSERT_EQ(counts.n_classes(), n_classes);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const oracle::Rows with_i = oracle::select(data, rows, attributes[i], true);
            const std::vector<std::uint64_t> expected_ones = oracle::class_counts(data, with_i);
            std::vector<std::uint64_t> got_ones;
            for (std::size_t c = 0; c < n_classes; ++c) {
                got_ones.push_back(counts.ones(c)[i]);
            }
            EXPECT_EQ(got_ones, expected_ones);
            EXPECT_EQ(counts.ones_supports()[i], n_classes == 0 ? 0 : with_i.size());
            for (std::size_t j = 0; j < attributes.size(); ++j) {
                const oracle::Rows both = oracle::select(data, with_i, attributes[j], true);
                std::vector<std::uint64_t> cell;
                for (std::size_t c = 0; c < n_classes; ++c) {
                    cell.push_back(counts.at(i, j, c));
                    if (j >= i) {
                        EXPECT_EQ(counts.row(i, c)[j - i], counts.at(i, j, c));
                    }
                }
                EXPECT_EQ(cell, oracle::class_counts(data, both)) << "round " << round << " cell " << i << "," << j;
            }
        }
        for (int b = 0; b < branches; ++b) {
            cover.backtrack();
        }
    }
}

}  // namespace
