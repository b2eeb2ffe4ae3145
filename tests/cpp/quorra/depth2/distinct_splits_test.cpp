// Grouping candidates by the parts they make of a node's rows: copies and
// negations join the first such candidate, tests that differ on a covered
// row stay apart, and rows outside the node do not count.
#include <gtest/gtest.h>

#include <vector>

#include "quorra/algorithms/optimal/depth2/distinct_splits.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/make_cover.hpp"

namespace {

using quorra::algorithms::optimal::depth2::DistinctSplits;
using quorra::algorithms::optimal::depth2::SplitClass;

TEST(DistinctSplits, CopiesAndNegationsJoinTheFirstOfTheirParts) {
    // 150 rows (three words). Feature 0: rows r % 3 == 0; 1: a copy of 0;
    // 2: the negation of 0; 3: 0 except on rows of feature 5; 4: the
    // negation of 0 except on rows of feature 5; 5: rows 140 and up.
    const std::size_t n = 150;
    std::vector<std::vector<int>> rows(n, std::vector<int>(6, 0));
    for (std::size_t r = 0; r < n; ++r) {
        const int a = r % 3 == 0 ? 1 : 0;
        const int outside = r >= 140 ? 1 : 0;
        rows[r] = {a, a, 1 - a, outside != 0 ? 1 - a : a, outside != 0 ? a : 1 - a, outside};
    }
    auto cover = quorra_test::make_cover(rows, 6, std::vector<int>(n, 0), 1);
    const std::vector<std::uint64_t> candidates = {0, 1, 2, 3, 4};
    DistinctSplits splits;

    // All rows: 3 and 4 differ from 0 on rows 140..149 but are each other's
    // negation.
    splits.group(cover, candidates);
    const std::vector<std::uint64_t> all_distinct = {0, 3};
    EXPECT_EQ(std::vector<std::uint64_t>(splits.distinct().begin(), splits.distinct().end()), all_distinct);
    const auto c = splits.classes();
    ASSERT_EQ(c.size(), 5U);
    const auto expect = [](const SplitClass& got, std::uint32_t distinct, bool swapped, bool first) {
        EXPECT_EQ(got.distinct, distinct);
        EXPECT_EQ(got.swapped, swapped);
        EXPECT_EQ(got.first, first);
    };
    expect(c[0], 0, false, true);
    expect(c[1], 0, false, false);
    expect(c[2], 0, true, false);
    expect(c[3], 1, false, true);
    expect(c[4], 1, true, false);

    // Without rows 140..149 all five make the same parts.
    cover.branch_on(quorra::cover::make_item(5, false));
    splits.group(cover, candidates);
    ASSERT_EQ(splits.distinct().size(), 1U);
    const bool swapped[] = {false, false, true, false, true};
    for (std::size_t i = 0; i < 5; ++i) {
        expect(splits.classes()[i], 0, swapped[i], i == 0);
    }
    cover.backtrack();

    splits.keep_all(candidates);
    ASSERT_EQ(splits.distinct().size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        expect(splits.classes()[i], static_cast<std::uint32_t>(i), false, true);
    }
}

}  // namespace
