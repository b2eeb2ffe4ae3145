// Row bitsets (construction, hash, equality) and the cache's statuses: the
// same rows at another depth, equal words at another size, equal counts
// with other rows, and keys kept in either compact form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "contree/bitsets/bitset.hpp"
#include "contree/caching/cache.hpp"
#include "platform/invariant.hpp"

namespace {

using contree::bitsets::Bitset;
using contree::caching::Cache;
using contree::caching::Entry;

Bitset rows(std::uint64_t size, const std::vector<std::uint64_t>& members) {
    Bitset b = Bitset::make(false, size);
    for (const auto r : members) {
        b.set(r);
    }
    // The count takes part in equality, so it has to match the words before the set is used as a
    // key.
    b.recount_words();
    return b;
}

TEST(RowBitset, MakeFullAndEmpty) {
    const Bitset full = Bitset::make(true, 70);
    // 70 rows need one full word and six bits of a second, hence 0x3f; the bits past the size stay
    // clear.
    ASSERT_EQ(full.words.size(), 2U);
    EXPECT_EQ(full.words[0], ~std::uint64_t{0});
    EXPECT_EQ(full.words[1], 0x3fU);
    EXPECT_EQ(full.count, 70U);
    EXPECT_EQ(full.size, 70U);
    // Sizes that are exact multiples of 64 get no extra word: 64 rows take one and 128 take two.
    const Bitset empty = Bitset::make(false, 64);
    EXPECT_EQ(empty.words, std::vector<std::uint64_t>{0});
    EXPECT_EQ(empty.count, 0U);
    const Bitset exact = Bitset::make(true, 128);
    EXPECT_EQ(exact.words, (std::vector<std::uint64_t>{~std::uint64_t{0}, ~std::uint64_t{0}}));
    EXPECT_TRUE(Bitset::make(true, 0).words.empty());
}

TEST(RowBitset, HashFollowsItsDefinition) {
    EXPECT_EQ(Bitset::make(false, 0).hash(), 0U);
    // Rows 0, 64 and 129 fall in three different words, at bits 0, 0 and 1, so the words are 1, 1
    // and 2. The hash starts from 3, the number of words, which agrees with 0 for a set without
    // words.
    const Bitset b = rows(130, {0, 64, 129});
    std::uint64_t h = 3;
    for (const std::uint64_t w : {std::uint64_t{1}, std::uint64_t{1}, std::uint64_t{2}}) {
        h = ((h << 6) + 0x9e3779b9ULL + (h >> 2) + w) ^ h;
    }
    EXPECT_EQ(b.hash(), h);
}

TEST(RowBitset, EqualityIgnoresSizeButNotCountOrWords) {
    // Sizes 65 and 100 both take two words, and the size itself is not compared.
    Bitset a = rows(65, {1, 64});
    Bitset b = rows(100, {1, 64});
    EXPECT_EQ(a, b);
    Bitset wrong_count = a;
    wrong_count.count = 3;
    EXPECT_NE(a, wrong_count);
    // Both sets have two rows, so only the words tell them apart.
    EXPECT_NE(a, rows(65, {1, 63}));
    EXPECT_NE(rows(64, {1}), rows(65, {1}));  // one word against two
}

TEST(SubproblemCache, StatusesByDepthAndRows) {
    Cache cache(3);
    const Bitset a = rows(200, {1, 5, 70});
    const Bitset same_rows = rows(200, {1, 5, 70});
    const Bitset same_count = rows(200, {1, 5, 71});
    // The result pairs whether the key was new with the position of its entry; a repeated key
    // returns the position it got first.
    EXPECT_EQ(cache.insert(a, 1), std::make_pair(true, std::uint64_t{0}));
    EXPECT_EQ(cache.insert(same_rows, 1), std::make_pair(false, std::uint64_t{0}));
    EXPECT_EQ(cache.arena.size(), 1U);
    // The depth is part of the key, so the same rows at depth 2 get an entry of their own.
    EXPECT_EQ(cache.insert(a, 2), std::make_pair(true, std::uint64_t{1}));
    EXPECT_EQ(cache.insert(same_count, 1), std::make_pair(true, std::uint64_t{2}));
    EXPECT_EQ(cache.insert(a, 2), std::make_pair(false, std::uint64_t{1}));
    // Equal words and count at another size are the same key.
    EXPECT_EQ(cache.insert(rows(256, {1, 5, 70}), 1), std::make_pair(false, std::uint64_t{0}));
    EXPECT_EQ(cache.arena.size(), 3U);
    EXPECT_EQ(cache.arena[2], Entry{});
    // The constructor's argument is an exclusive limit: a cache made with 3 takes depth 2 but
    // throws on 3.
    EXPECT_THROW((void)cache.insert(a, 3), platform::BrokenInvariant);
}

TEST(SubproblemCache, NewEntriesHoldTheirDefaults) {
    const Entry e;
    EXPECT_FALSE(e.tree);
    EXPECT_EQ(e.feature, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(e.threshold, std::numeric_limits<double>::infinity());
    EXPECT_EQ(e.error, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(e.label, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(e.lower_bound + e.level + e.left + e.right, 0U);
    EXPECT_FALSE(e.feasible || e.trivial || e.searched);
}

TEST(SubproblemCache, LdsRecordsBesideTheEntries) {
    Cache cache;
    cache.arena.push_back(Entry{});
    cache.arena.push_back(Entry{});
    cache.arena.push_back(Entry{});
    EXPECT_FALSE(cache.lds(2).has_value());
    const contree::caching::LdsRecord record{3, 4, 5, true};
    cache.set_lds(2, record);
    EXPECT_FALSE(cache.lds(0).has_value() || cache.lds(1).has_value());
    ASSERT_TRUE(cache.lds(2).has_value());
    EXPECT_EQ(*cache.lds(2), record);
    EXPECT_THROW((void)cache.lds(3), platform::BrokenInvariant);
    EXPECT_THROW(cache.set_lds(3, record), platform::BrokenInvariant);
}

TEST(SubproblemCache, SubtreesAndCheckedEntries) {
    Cache cache;
    contree::caching::Depth2Record record;
    EXPECT_EQ(cache.insert_subtree(record), 0U);
    record.leaf_error[0] = 3;
    EXPECT_EQ(cache.insert_subtree(record), 1U);
    EXPECT_EQ(cache.subtrees[1].leaf_error[0], 3U);
    try {
        (void)cache.entry(0);
        FAIL() << "no entry yet";
    } catch (const platform::BrokenInvariant& e) {
        EXPECT_STREQ(e.what(), "assertion failed: index < self.arena.len()");
    }
}

TEST(SubproblemCache, HugeDepthSlotsCostNothing) {
    // No storage could hold a slot for each depth below this limit, so the cache must not reserve
    // space by depth. The largest depth it accepts is one less than the limit.
    Cache cache(std::numeric_limits<std::uint64_t>::max());
    const Bitset a = rows(10, {3});
    EXPECT_TRUE(cache.insert(a, std::numeric_limits<std::uint64_t>::max() - 1).first);
    EXPECT_FALSE(cache.insert(a, std::numeric_limits<std::uint64_t>::max() - 1).first);
    EXPECT_TRUE(cache.insert(a, 1'000'000'000'000ULL).first);
}

TEST(SubproblemCache, AgreesWithASetOfKeysOnRandomRowSets) {
    // Dense and sparse keys of every density, many of them, through growth.
    std::mt19937_64 random(7);
    const std::uint64_t n = 1000;
    Cache cache(4);
    // A plain list of keys serves as the model; index_of holds, at the same position, the index
    // the cache gave each key.
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> known;
    std::vector<std::uint64_t> index_of;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint64_t> members;
        std::uint64_t depth = 0;
        // About a third of the rounds repeat a known key, since random sets alone would seldom
        // test a hit. The first round has nothing to repeat.
        if (!known.empty() && random() % 3 == 0) {
            const auto& pick = known[random() % known.size()];
            depth = pick.first;
            members = pick.second;
        } else {
            depth = random() % 4;
            // The density is in rows per thousand, from 1 to 200; above 150, every seventh row is
            // added as well, which makes the densest keys.
            const std::uint64_t density = 1 + random() % 200;
            for (std::uint64_t r = 0; r < n; ++r) {
                if (random() % 1000 < density || (density > 150 && r % 7 == 0)) {
                    members.push_back(r);
                }
            }
        }
        const Bitset key = rows(n, members);
        // The list's size stands for "not found". Members are stored in ascending order, so
        // comparing the vectors compares the sets.
        std::uint64_t expected = known.size();
        for (std::uint64_t k = 0; k < known.size(); ++k) {
            if (known[k].first == depth && known[k].second == members) {
                expected = k;
                break;
            }
        }
        const auto [is_new, index] = cache.insert(key, depth);
        EXPECT_EQ(is_new, expected == known.size());
        if (is_new) {
            known.emplace_back(depth, members);
            index_of.push_back(index);
            // A new entry goes at the end of the arena, so earlier indices stay valid as it grows.
            EXPECT_EQ(index, cache.arena.size() - 1);
        } else {
            EXPECT_EQ(index, index_of[expected]);
        }
    }
    EXPECT_EQ(cache.arena.size(), known.size());
    EXPECT_EQ(cache.key_count(), known.size());
}

TEST(SubproblemCache, SmallRowSetsOfLargeDataStayCompact) {
    const std::uint64_t n = 1'000'000;
    Cache cache(2);
    for (std::uint64_t i = 0; i < 100; ++i) {
        (void)cache.insert(rows(n, {i, i + 500'000}), 1);
    }
    // Six words each (count, word count, two position-word pairs): far from
    // the 15625 words of one bit per row.
    EXPECT_LE(cache.key_words(), 100U * 6);
    EXPECT_FALSE(cache.insert(rows(n, {7, 500'007}), 1).first);
    EXPECT_TRUE(cache.insert(rows(n, {7, 500'008}), 1).first);
}

TEST(SubproblemCache, BoxKeysByDepthAndNumbers) {
    Cache cache(3);
    const std::vector<std::uint64_t> a{0, 9, 3, 7};
    const std::vector<std::uint64_t> b{0, 9, 3, 8};
    EXPECT_EQ(cache.insert_box(a, 1), std::make_pair(true, std::uint64_t{0}));
    EXPECT_EQ(cache.insert_box(a, 1), std::make_pair(false, std::uint64_t{0}));
    EXPECT_EQ(cache.insert_box(a, 2), std::make_pair(true, std::uint64_t{1}));
    EXPECT_EQ(cache.insert_box(b, 1), std::make_pair(true, std::uint64_t{2}));
    // Numbers past 32 bits are kept whole: a box that agrees with another in
    // their low halves is another key.
    const std::uint64_t big = std::uint64_t{1} << 32;
    const std::vector<std::uint64_t> wide{big, big + 9, 3, 7};
    const std::vector<std::uint64_t> low_halves{0, 9, 3, 7};
    EXPECT_EQ(cache.insert_box(wide, 1), std::make_pair(true, std::uint64_t{3}));
    EXPECT_EQ(cache.insert_box(wide, 1), std::make_pair(false, std::uint64_t{3}));
    EXPECT_EQ(cache.insert_box(low_halves, 1), std::make_pair(false, std::uint64_t{0}));
    // A box and a bitset never meet, nor boxes of other lengths.
    EXPECT_TRUE(cache.insert(rows(64, {0, 3}), 1).first);
    EXPECT_TRUE(cache.insert_box(std::vector<std::uint64_t>{0, 9}, 1).first);
    EXPECT_THROW((void)cache.insert_box(a, 3), platform::BrokenInvariant);
}

TEST(SubproblemCache, CollidingHashesNeverGiveAFalseHit) {
    // With 0 or 2 bits of hash, unequal keys share hashes all the time;
    // every hit must still be the same key.
    for (const unsigned bits : {0U, 2U}) {
        std::mt19937_64 random(11 + bits);
        Cache cache(2);
        cache.set_hash_bits_for_testing(bits);
        std::vector<std::vector<std::uint64_t>> boxes;
        std::vector<std::vector<std::uint64_t>> sets;
        for (int round = 0; round < 600; ++round) {
            std::vector<std::uint64_t> box(4);
            for (auto& v : box) {
                v = random() % 3;
            }
            const auto [is_new, index] = cache.insert_box(box, 0);
            const auto known = std::find(boxes.begin(), boxes.end(), box);
            ASSERT_EQ(is_new, known == boxes.end()) << bits;
            if (is_new) {
                boxes.push_back(box);
            } else {
                ASSERT_EQ(index, static_cast<std::uint64_t>(known - boxes.begin())) << bits;
            }
        }
        const std::uint64_t box_entries = boxes.size();
        for (int round = 0; round < 600; ++round) {
            std::vector<std::uint64_t> members;
            for (std::uint64_t r = 0; r < 130; ++r) {
                if (random() % 40 == 0) {
                    members.push_back(r);
                }
            }
            const auto [is_new, index] = cache.insert(rows(130, members), 1);
            const auto known = std::find(sets.begin(), sets.end(), members);
            ASSERT_EQ(is_new, known == sets.end()) << bits;
            if (is_new) {
                sets.push_back(members);
            } else {
                ASSERT_EQ(index, box_entries + static_cast<std::uint64_t>(known - sets.begin())) << bits;
            }
        }
    }
}

}  // namespace
