// The flat count matrix, read straight from the cover's words, against the
// branching reference build and against counts taken row by row.
#include <gtest/gtest.h>

#include <random>

#include "quorra/oracle/brute_force.hpp"
#include "quorra/algorithms/common/utils/labels_count_distribution_matrix.hpp"
#include "quorra/algorithms/optimal/depth2/count_matrix.hpp"

namespace {

using quorra::algorithms::optimal::depth2::CountMatrix;

// Checks that cell (i, j) holds, per class, the number of covered rows where attributes i and j
// are both 1. The oracle keeps explicit row sets and narrows them with select in step with the
// cover's branches, so both must describe the same node before a matrix is built. Random small
// cases vary rows, classes and attribute order, one large case spans many words, and an empty
// attribute list closes the range.
TEST(CountMatrix, MatchesBranchingBuildAndRowCounts) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 60; ++round) {
        // Up to 300 rows: several words, a partial last word, and blocks of
        // active words after a restriction.
        const std::size_t n_rows = std::uniform_int_distribution<std::size_t>(0, 300)(rng);
        const std::size_t n_features = std::uniform_int_distribution<std::size_t>(1, 7)(rng);
        const std::size_t n_classes = std::uniform_int_distribution<std::size_t>(0, 3)(rng);
        // The generator is given at least one class even when the round wants none. The copy then
        // sets n_classes back, so covers without classes are tried as well.
        const oracle::Dataset data = oracle::random_dataset(rng, n_rows, n_features, std::max<std::size_t>(n_classes, 1),
                                                            round % 3 == 0 ? 0.1 : 0.5);
        oracle::Dataset used = data;
        used.n_classes = n_classes;
        auto cover = oracle::make_cover(used);
        oracle::Rows rows = oracle::all_rows(used);
        // Odd rounds work on a restricted cover: item 2 * f + 1 is feature f at value 1, and
        // select with true narrows the oracle's rows the same way. Even rounds stay at the root.
        if (round % 2 == 1) {
            const std::size_t f = round % n_features;
            cover.branch_on(2 * f + 1);
            rows = oracle::select(used, rows, f, true);
        }
        std::vector<std::uint64_t> attributes;
        for (std::size_t f = 0; f < n_features; ++f) {
            // With 4 features, round 1 gives 1, 0, 3, 2; with 3 features it gives 1, 1, 1, so one
            // attribute fills the whole list.
            attributes.push_back((f * 3 + round) % n_features);  // any order, repeats allowed
        }
        const std::uint64_t count_before = cover.count();
        const CountMatrix matrix = CountMatrix::build(cover, attributes);
        // The build must not leave the cover changed, since the reference is built from the same
        // cover next.
        EXPECT_EQ(cover.count(), count_before);
        const auto reference = quorra::algorithms::common::utils::build_labels_count_distribution_matrix(cover, attributes);
        ASSERT_EQ(matrix.size(), attributes.size());
        ASSERT_EQ(matrix.n_classes(), n_classes);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const oracle::Rows with_i = oracle::select(used, rows, attributes[i], true);
            // The diagonal's contiguous copy; with no classes its supports are 0.
            const auto ones = matrix.ones(i);
            const std::vector<std::uint64_t> ones_counts = oracle::class_counts(used, with_i);
            EXPECT_EQ(std::vector<std::uint64_t>(ones.begin(), ones.end()), ones_counts);
            EXPECT_EQ(matrix.ones_support(i), n_classes == 0 ? 0 : with_i.size());
            for (std::size_t j = 0; j < attributes.size(); ++j) {
                const auto cell = matrix.at(i, j);
                const std::vector<std::uint64_t> counts(cell.begin(), cell.end());
                EXPECT_EQ(counts, reference[i][j]) << "cell " << i << "," << j;
                // When i and j name the same feature this select removes nothing, so the cell must
                // equal the class counts of with_i.
                const oracle::Rows both = oracle::select(used, with_i, attributes[j], true);
                EXPECT_EQ(counts, oracle::class_counts(used, both));
                std::uint64_t sum = 0;
                for (const auto c : counts) {
                    sum += c;
                }
                EXPECT_EQ(matrix.support(i, j), sum);
            }
        }
    }
}

TEST(CountMatrix, ManyBlocksOfWordsAndManyPartners) {
    // 5000 rows are 79 words: more than two blocks of 32 and a partial one,
    // and 11 attributes give groups of four partners and a remainder.
    std::mt19937_64 rng(23);
    const oracle::Dataset data = oracle::random_dataset(rng, 5000, 11, 3, 0.4);
    auto cover = oracle::make_cover(data);
    // Item 8 is feature 4 at value 0, which is why the oracle selects feature 4 with false.
    // Attribute 4 is then 0 on each covered row, so its row and column of the matrix must be all
    // zeros.
    cover.branch_on(2 * 4);
    const oracle::Rows rows = oracle::select(data, oracle::all_rows(data), 4, false);
    std::vector<std::uint64_t> attributes(11);
    for (std::size_t f = 0; f < 11; ++f) {
        attributes[f] = f;
    }
    const CountMatrix matrix = CountMatrix::build(cover, attributes);
    for (std::size_t i = 0; i < 11; ++i) {
        const oracle::Rows with_i = oracle::select(data, rows, i, true);
        // All 121 cells are compared, (i, j) as well as (j, i), so a cell filled on one side of
        // the diagonal only would show up.
        for (std::size_t j = 0; j < 11; ++j) {
            const auto cell = matrix.at(i, j);
            EXPECT_EQ(std::vector<std::uint64_t>(cell.begin(), cell.end()),
                      oracle::class_counts(data, oracle::select(data, with_i, j, true)))
                << "cell " << i << "," << j;
        }
    }
}

// The cover still has rows and classes here; the size follows the attribute list alone.
TEST(CountMatrix, NoAttributesGivesAnEmptyMatrix) {
    std::mt19937_64 rng(3);
    auto cover = oracle::make_cover(oracle::random_dataset(rng, 10, 2, 2));
    EXPECT_EQ(CountMatrix::build(cover, {}).size(), 0U);
}

}  // namespace
