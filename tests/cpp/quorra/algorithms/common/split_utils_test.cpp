// The solvers' shared routines: split validity, the pairwise class-count
// matrix against counts taken row by row, and sibling errors by subtraction.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <span>
#include <vector>

#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/common/utils/deduce_sibling_error.hpp"
#include "quorra/algorithms/common/utils/find_valid_split_attributes.hpp"
#include "quorra/algorithms/common/utils/labels_count_distribution_matrix.hpp"
#include "quorra/cover/make_cover.hpp"
#include "quorra/depth2/recording_error.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace {

using depth2_testing::CallLog;
using depth2_testing::Counts;
using depth2_testing::RecordingError;
using quorra::algorithms::common::errors::ErrorResult;
using quorra::algorithms::common::utils::build_labels_count_distribution_matrix;
using quorra::algorithms::common::utils::deduce_sibling_error;
using quorra::algorithms::common::utils::find_valid_split_attributes;
using quorra_test::make_cover;
using Features = std::vector<std::uint64_t>;

// Features: 0 splits 2/2, 1 is 1 on every row, 2 splits 1/3, 3 splits 3/1.
quorra::cover::Cover four_rows() {
    // Each inner list is one row with its four features, and the labels give two rows to each
    // class.
    return make_cover({{0, 1, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 1, 0, 0}}, 4, {0, 0, 1, 1}, 2);
}

TEST(FindValidSplitAttributes, MinSupportOnBothSides) {
    const auto cover = four_rows();
    // With a minimum of 0 even feature 1 passes, although one of its sides is empty. A minimum of
    // 1 is what removes it on the next line.
    EXPECT_EQ(find_valid_split_attributes(cover, 0, std::nullopt, std::nullopt), (Features{0, 1, 2, 3}));
    EXPECT_EQ(find_valid_split_attributes(cover, 1, std::nullopt, std::nullopt), (Features{0, 2, 3}));
    EXPECT_EQ(find_valid_split_attributes(cover, 2, std::nullopt, std::nullopt), (Features{0}));
    EXPECT_EQ(find_valid_split_attributes(cover, 5, std::nullopt, std::nullopt), (Features{}));
    // The last argument leaves one feature out of the result: feature 2 is valid at this support
    // but is missing here.
    EXPECT_EQ(find_valid_split_attributes(cover, 1, std::nullopt, 2), (Features{0, 3}));
}

TEST(FindValidSplitAttributes, CandidatesKeepOrderAndRepeats) {
    const auto cover = four_rows();
    const Features candidates{3, 1, 3};
    // Feature 1 fails the support and goes, while both entries of 3 stay in their places. Leaving
    // out feature 1 changes nothing more.
    EXPECT_EQ(find_valid_split_attributes(cover, 1, candidates, 1), (Features{3, 3}));
    EXPECT_EQ(find_valid_split_attributes(cover, 0, candidates, std::nullopt), (Features{3, 1, 3}));
    // An empty candidate list is not the same as no list: it yields nothing, while `nullopt`
    // considers every feature.
    EXPECT_EQ(find_valid_split_attributes(cover, 0, Features{}, std::nullopt), (Features{}));
}

TEST(FindValidSplitAttributes, CountsOnTheRestrictedCover) {
    auto cover = four_rows();
    cover.branch_on(0);  // feature 0 at 0: rows 0 and 1; only feature 2 splits them
    // On rows 0 and 1 feature 3 is 1 both times, so its 3/1 split of the full data has become 2/0
    // and fails the minimum of 1.
    EXPECT_EQ(find_valid_split_attributes(cover, 1, std::nullopt, std::nullopt), (Features{2}));
}

TEST(LabelsCountDistributionMatrix, MatchesDirectCounts) {
    std::mt19937_64 rng(3);
    // Covers no rows at all, a few rows, both sides of the 64-row boundary, and several times that
    // many.
    for (const std::size_t n_rows : {0, 5, 64, 65, 250}) {
        const std::size_t m = 5, k = 3;
        const oracle::Dataset data = oracle::random_dataset(rng, n_rows, m, k);
        auto cover = oracle::make_cover(data);
        cover.branch_on(0);  // work below the root too
        // Unsorted and with a repeat on purpose: the matrix is indexed by place in this list, not
        // by feature number, and a repeated attribute gets its own row and column.
        const Features attributes{4, 1, 2, 1};
        const auto matrix = build_labels_count_distribution_matrix(cover, attributes);
        ASSERT_EQ(matrix.size(), attributes.size());
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            for (std::size_t j = 0; j < attributes.size(); ++j) {
                std::vector<std::uint64_t> expected(cover.n_classes(), 0);
                for (std::size_t r = 0; r < n_rows; ++r) {
                    const auto& row = data.rows[r];
                    // The first condition mirrors the branch taken above. The other two require
                    // both attributes to be 1, so on the diagonal the entry is simply the class
                    // counts of a single attribute.
                    if (row[0] == 0 && row[attributes[i]] == 1 && row[attributes[j]] == 1) {
                        ++expected[data.labels[r]];
                    }
                }
                EXPECT_EQ(matrix[i][j], expected) << n_rows << " " << i << " " << j;
            }
        }
        // Building the matrix must leave the cover as it was: the one branch is still there, and
        // undoing it brings back every row.
        EXPECT_EQ(cover.history().size(), 1U);
        cover.backtrack();
        EXPECT_EQ(cover.count(), n_rows);
    }
}

TEST(LabelsCountDistributionMatrix, EdgeShapes) {
    auto cover = four_rows();
    EXPECT_TRUE(build_labels_count_distribution_matrix(cover, {}).empty());
    const auto one = build_labels_count_distribution_matrix(cover, Features{0});
    ASSERT_EQ(one.size(), 1U);
    // Feature 0 is 1 on rows 2 and 3, both of class 1.
    EXPECT_EQ(one[0][0], (std::vector<std::uint64_t>{0, 2}));
    auto unlabelled = make_cover({{1, 0}, {0, 1}}, 2);
    const auto empty_entries = build_labels_count_distribution_matrix(unlabelled, Features{0, 1});
    for (const auto& row : empty_entries) {
        for (const auto& entry : row) {
            // Without labels there are no classes to count, so each entry is an empty list, yet
            // the matrix keeps its shape.
            EXPECT_TRUE(entry.empty());
        }
    }
    EXPECT_EQ(unlabelled.count(), 2U);
}

TEST(DeduceSiblingError, SubtractsOverTheShorterLength) {
    const auto log = std::make_shared<CallLog>();
    // Returns the same result for any input, so the test can see that it is passed on unchanged,
    // while the log shows which counts were handed over.
    const RecordingError recording(log, [](std::span<const std::uint64_t>) { return ErrorResult{1.25, 4.0}; });
    EXPECT_EQ(deduce_sibling_error(std::vector<std::uint64_t>{5, 3}, std::vector<std::uint64_t>{2, 3}, recording),
              (ErrorResult{1.25, 4.0}));
    // The sibling's counts are the parent's minus the given ones: 5 - 2 = 3 and 3 - 3 = 0.
    EXPECT_EQ(*log, (CallLog{{3, 0}}));
    (void)deduce_sibling_error(std::vector<std::uint64_t>{5, 3, 9}, std::vector<std::uint64_t>{1}, recording);
    // Only the first class exists in both lists, giving 5 - 1 = 4. The parent's counts 3 and 9 are
    // dropped, not passed on as they are.
    EXPECT_EQ(log->back(), (Counts{4}));
    // More classes than fit on the stack.
    std::vector<std::uint64_t> parent(40), sibling(40);
    for (std::uint64_t c = 0; c < 40; ++c) {
        // Twice the sibling's count, so the difference is the sibling's list itself and can serve
        // as the expected value.
        parent[c] = 2 * c;
        sibling[c] = c;
    }
    (void)deduce_sibling_error(parent, sibling, recording);
    EXPECT_EQ(log->back(), sibling);
    EXPECT_EQ(log->size(), 3U);  // one error call per deduction
}

}  // namespace
