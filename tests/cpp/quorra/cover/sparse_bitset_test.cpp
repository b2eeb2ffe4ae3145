// Snapshots, differences and multi-bitset counts of the reversible row set.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/invariant.hpp"
#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/reversible_cover/shallow_bitset.hpp"
#include "quorra/cover/reversible_cover/sparse_bitset.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::cover::reversible_cover::ShallowBitset;
using quorra::cover::reversible_cover::SparseBitset;
using Pair = std::pair<std::uint64_t, std::uint64_t>;

// Checks SparseBitset on row sets small enough to work out by hand, which this helper builds from
// a list of row numbers. intersect narrows the covered rows and restore_level undoes it, while
// active_words copies the words out so that a later state can be compared through sub or
// operator-. The resulting pair holds the rows covered now but not in the snapshot, then the
// reverse.
Bitset bits_of(std::uint64_t n, std::initializer_list<std::uint64_t> set) {
    Bitset bits(n);
    for (const auto i : set) {
        bits.set(i);
    }
    return bits;
}

// 130 rows take three words, two full and one with 2 bits, and all three start active.
TEST(SparseBitset, ConstructionLeavesOnlyTheTrailLevel) {
    const SparseBitset rows(130);
    EXPECT_EQ(rows.manager().levels(), 1U);
    EXPECT_EQ(rows.manager().records(), 0U);
    EXPECT_EQ(rows.limit(), 3U);
    EXPECT_EQ(rows.count(), 130U);
}

TEST(SparseBitset, SubAgainstSnapshots) {
    SparseBitset rows(130);
    const ShallowBitset full = rows.active_words();
    EXPECT_EQ(rows.sub(full), (Pair{0, 0}));
    rows.intersect(bits_of(130, {1, 2, 65, 129}), true);
    // Now covered: 1, 2, 65, 129. The full snapshot has 126 rows more.
    EXPECT_EQ(rows - full, (Pair{0, 126}));
    const ShallowBitset narrow = rows.active_words();
    // Rows 1 and 2 are bits 1 and 2 of word 0 (2 + 4 = 6), row 65 is bit 1 of word 1, and row 129
    // is bit 1 of word 2.
    EXPECT_EQ(narrow, (ShallowBitset{6, 2, 2}));
    rows.restore_level();
    EXPECT_EQ(rows - narrow, (Pair{126, 0}));
    // A shorter snapshot: only its words count on both sides.
    EXPECT_EQ(rows.sub(ShallowBitset{6}), (Pair{62, 0}));
    EXPECT_EQ(rows.sub(ShallowBitset{}), (Pair{0, 0}));
    // A longer one: words past the cover's are ignored.
    EXPECT_EQ(rows.sub(ShallowBitset{~0ULL, ~0ULL, 3, ~0ULL}), (Pair{0, 0}));
}

TEST(SparseBitset, InactiveWordsCountAsZeroInSub) {
    SparseBitset rows(128);
    rows.intersect(bits_of(128, {3}), true);  // word 1 leaves the prefix
    EXPECT_EQ(rows.limit(), 1U);
    EXPECT_EQ(rows.active_words(), (ShallowBitset{8, 0}));
    // Word 1 is inactive, so both set bits of the 5 count as missing from the cover; a stale word
    // value read there would hide them.
    EXPECT_EQ(rows.sub(ShallowBitset{8, 5}), (Pair{0, 2}));
}

TEST(SparseBitset, CountIntersectWithMany) {
    SparseBitset rows(70);
    const std::vector<Bitset> sets{bits_of(70, {0, 69}), bits_of(70, {}), bits_of(70, {5, 6, 7})};
    EXPECT_EQ(rows.count_intersect_with_many(sets), (std::vector<std::uint64_t>{2, 0, 3}));
    rows.intersect(bits_of(70, {5, 69}), true);
    // Only rows 5 and 69 are left: 69 is in the first set and 5 in the third.
    EXPECT_EQ(rows.count_intersect_with_many(sets), (std::vector<std::uint64_t>{1, 0, 1}));
    EXPECT_TRUE(rows.count_intersect_with_many({}).empty());
    const std::vector<Bitset> short_set{Bitset(64)};
    EXPECT_THROW((void)rows.count_intersect_with_many(short_set), platform::BrokenInvariant);
}

}  // namespace
