// The cover's edge cases: row counts at word boundaries, empty branches,
// nesting, the two halves of a feature, row listing and the stop at root.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/invariant.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/make_cover.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::cover::Cover;
using quorra_test::make_cover;

// Builds small covers, branches on items, and checks counts, words and row listings against values
// worked out by hand or against the cover's own earlier answers. An item is 2 * feature + value,
// so branch_on(3) keeps the rows where feature 1 is 1. Each successful branch opens a level that
// one backtrack closes. The failure tests expect BrokenInvariant when a call or the constructor is
// given something out of range.
TEST(Cover, ZeroRows) {
    Cover cover(std::vector<Bitset>(2, Bitset(0)), std::vector<Bitset>(2, Bitset(0)), 0);
    EXPECT_EQ(cover.count(), 0U);
    EXPECT_EQ(cover.rows().word_count(), 0U);
    // A branch opens a level even when there are no rows, so it still needs its own backtrack
    // below.
    EXPECT_EQ(cover.branch_on(3), 0U);
    EXPECT_EQ(cover.history().size(), 1U);
    EXPECT_EQ(cover.rows().count_intersect_with_many(cover.labels()), (std::vector<std::uint64_t>{0, 0}));
    EXPECT_TRUE(cover.rows().active_words().empty());
    EXPECT_EQ(cover.rows().sub({}), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_TRUE(cover.row_indices().empty());
    cover.backtrack();
    EXPECT_TRUE(cover.history().empty());
}

// A new cover has its n low bits set across the words: 63 rows give one word with the top bit
// clear, 65 give a full word and a second holding 1. Bits past the last row must be zero.
TEST(Cover, WordBoundaries) {
    struct Case {
        std::uint64_t rows;
        std::vector<std::uint64_t> words;
    };
    for (const auto& [n, words] : std::vector<Case>{
             {1, {1}}, {63, {~0ULL >> 1}}, {64, {~0ULL}}, {65, {~0ULL, 1}}, {128, {~0ULL, ~0ULL}}}) {
        const Cover cover({Bitset(n)}, {}, n);
        EXPECT_EQ(cover.count(), n);
        EXPECT_EQ(cover.rows().active_words(), words) << n;
        EXPECT_EQ(cover.row_indices().size(), n);
    }
}

TEST(Cover, BranchThatMatchesNothingEmptiesAndBacktrackRestores) {
    // feature 0 is 0 on every one of 65 rows.
    Cover cover({Bitset(65)}, {}, 65);
    EXPECT_EQ(cover.branch_on(1), 0U);
    EXPECT_EQ(cover.count(), 0U);
    EXPECT_EQ(cover.rows().limit(), 0U);
    EXPECT_TRUE(cover.row_indices().empty());
    // A branch below an empty cover stays empty.
    EXPECT_EQ(cover.branch_on(0), 0U);
    // Two branches were taken, and the one below the empty cover counts as well, so the root is
    // two backtracks away.
    cover.backtrack();
    cover.backtrack();
    EXPECT_EQ(cover.count(), 65U);
    EXPECT_EQ(cover.rows().active_words(), (std::vector<std::uint64_t>{~0ULL, 1}));
}

// Item 3 is feature 1 at value 1 and item 4 is feature 2 at value 0. The second branch only
// narrows the first, hence n2 <= n1, and undoing it must give back exactly n1.
TEST(Cover, NestedBranchesReturnToConstructionState) {
    std::mt19937_64 rng(7);
    Cover cover = oracle::make_cover(oracle::random_dataset(rng, 300, 4, 0));
    const auto before = cover.rows().active_words();
    const auto n1 = cover.branch_on(3);
    const auto n2 = cover.branch_on(4);
    EXPECT_LE(n2, n1);
    cover.backtrack();
    EXPECT_EQ(cover.count(), n1);
    cover.backtrack();
    EXPECT_EQ(cover.count(), 300U);
    EXPECT_EQ(cover.rows().active_words(), before);
}

TEST(Cover, CountIfBranchOnMatchesBranchOnAndHalvesSumToCount) {
    std::mt19937_64 rng(11);
    for (const std::size_t n : {0, 1, 64, 65, 200, 1000}) {
        Cover cover = oracle::make_cover(oracle::random_dataset(rng, n, 5, 0));
        cover.branch_on(1);  // a restricted cover, not only the full one
        for (std::uint64_t f = 0; f < 5; ++f) {
            const auto zero = cover.count_if_branch_on(2 * f);
            const auto one = cover.count_if_branch_on(2 * f + 1);
            EXPECT_EQ(zero + one, cover.count());
            for (const std::uint64_t item : {2 * f, 2 * f + 1}) {
                const auto before = cover.count();
                const auto predicted = cover.count_if_branch_on(item);
                // The prediction must leave the cover as it was. Only branch_on changes it, and
                // the backtrack below undoes that before the next item is tried.
                EXPECT_EQ(cover.count(), before);
                EXPECT_EQ(cover.branch_on(item), predicted);
                EXPECT_EQ(cover.count(), predicted);
                cover.backtrack();
            }
        }
        cover.backtrack();
    }
}

TEST(Cover, LabelsCountIfBranchOnMatchesBranchingAndChangesNothing) {
    // 0 to 3 classes (two take their own loop); restricted covers with
    // inactive words and branches that empty the cover included.
    std::mt19937_64 rng(23);
    for (const std::size_t classes : {0, 1, 2, 3}) {
        for (const std::size_t n : {0, 1, 64, 65, 300}) {
            Cover cover = oracle::make_cover(oracle::random_dataset(rng, n, 4, classes, 0.3));
            for (const bool restricted : {false, true}) {
                if (restricted) {
                    cover.branch_on(1);
                }
                for (std::uint64_t item = 2; item < 8; ++item) {
                    const auto words = cover.rows().active_words();
                    const auto history = std::vector<std::uint64_t>(cover.history().begin(), cover.history().end());
                    std::vector<std::uint64_t> predicted{99};
                    const auto rows = cover.labels_count_if_branch_on(item, predicted);
                    EXPECT_EQ(cover.rows().active_words(), words);
                    EXPECT_TRUE(std::ranges::equal(cover.history(), history));
                    std::vector<std::uint64_t> counted;
                    EXPECT_EQ(cover.branch_on(item), rows) << classes << " " << n << " " << item;
                    cover.labels_count_with_buffer(counted);
                    EXPECT_EQ(predicted, counted) << classes << " " << n << " " << item;
                    cover.backtrack();
                }
                if (restricted) {
                    cover.backtrack();
                }
            }
        }
    }
}

// At the root there is no level to undo, so backtrack throws. The catch block is there to compare
// the message too, which EXPECT_THROW alone does not do.
TEST(Cover, BacktrackAtRootStops) {
    Cover cover({Bitset(3)}, {}, 3);
    try {
        cover.backtrack();
        FAIL() << "backtrack at root did not stop";
    } catch (const platform::BrokenInvariant& e) {
        EXPECT_STREQ(e.what(), "No backtrack when at root");
    }
    // Also after every branch has been undone.
    cover.branch_on(0);
    cover.backtrack();
    EXPECT_THROW(cover.backtrack(), platform::BrokenInvariant);
}

// One feature gives only items 0 and 1, so 2 and 3 are out of range. The throw must not leave a
// level open: history stays empty and a backtrack still finds the root.
TEST(Cover, FeaturePastTheLastIsABrokenInvariantAndChangesNothing) {
    Cover cover({Bitset(3)}, {}, 3);
    EXPECT_THROW(cover.branch_on(2), platform::BrokenInvariant);
    EXPECT_THROW((void)cover.count_if_branch_on(3), platform::BrokenInvariant);
    EXPECT_TRUE(cover.history().empty());
    EXPECT_THROW(cover.backtrack(), platform::BrokenInvariant);
}

TEST(Cover, BitsetShorterThanTheRowsIsABrokenInvariant) {
    EXPECT_THROW(Cover({Bitset(64)}, {}, 65), platform::BrokenInvariant);
    // The feature is long enough here, so only the 10-bit label set can cause the throw.
    EXPECT_THROW(Cover({Bitset(65)}, {Bitset(10)}, 65), platform::BrokenInvariant);
}

TEST(Cover, RowIndicesFollowThePermutedIndex) {
    // 3 words; feature 0 is set only in word 1, so its value-1 branch
    // empties words 0 and 2 and swaps them out of the active prefix.
    std::vector<std::vector<int>> rows(192, std::vector<int>{0});
    rows[70][0] = 1;
    rows[100][0] = 1;
    Cover cover = make_cover(rows, 1);
    EXPECT_EQ(cover.branch_on(1), 2U);
    EXPECT_EQ(cover.row_indices(), (std::vector<std::uint64_t>{70, 100}));
    cover.backtrack();
    const auto listed = cover.row_indices();
    ASSERT_EQ(listed.size(), 192U);
    // Same set of rows, ascending inside each word, words in index order.
    std::vector<std::uint64_t> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint64_t r = 0; r < 192; ++r) {
        EXPECT_EQ(sorted[r], r);
    }
    // Place i of the index names the word listed at that place, so its rows start at 64 *
    // index[i]: if index[0] is 1, the listing begins with row 64.
    const auto index = cover.rows().index();
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::uint64_t b = 0; b < 64; ++b) {
            EXPECT_EQ(listed[at++], 64 * index[i] + b);
        }
    }
    EXPECT_NE(index[0], 0U);  // the swap really happened and stayed
}

// Each call replaces the buffer: five stale nines become three class counts, and a cover without
// classes empties it. Item 1 drops row 1, one of the two rows of class 1, so {1, 2, 1} becomes {1,
// 1, 1}.
TEST(Cover, LabelsCountWithBuffer) {
    Cover with = make_cover({{1}, {0}, {1}, {1}}, 1, {0, 1, 1, 2}, 3);
    std::vector<std::uint64_t> buffer{9, 9, 9, 9, 9};
    with.labels_count_with_buffer(buffer);
    EXPECT_EQ(buffer, (std::vector<std::uint64_t>{1, 2, 1}));
    with.branch_on(1);
    with.labels_count_with_buffer(buffer);
    EXPECT_EQ(buffer, (std::vector<std::uint64_t>{1, 1, 1}));

    Cover without = make_cover({{1}, {0}}, 1);
    EXPECT_EQ(without.n_classes(), 0U);
    without.labels_count_with_buffer(buffer);
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
