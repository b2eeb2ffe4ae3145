// The snapshot copy and the shared-row count of the reversible row set, checked
// against explicit row sets over random restrictions and undos (so that
// inactive words hold stale values) and against sub().
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "platform/invariant.hpp"
#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/reversible_cover/sparse_bitset.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::cover::reversible_cover::ShallowBitset;
using quorra::cover::reversible_cover::SparseBitset;
using Rows = std::set<std::uint64_t>;

std::uint64_t rows_in(const ShallowBitset& words) {
    std::uint64_t n = 0;
    for (const std::uint64_t w : words) {
        n += static_cast<std::uint64_t>(std::popcount(w));
    }
    return n;
}

TEST(SparseBitsetShared, MatchesSetArithmeticOverRestrictionsAndUndos) {
    std::mt19937_64 rng(7);
    for (const std::uint64_t n : {0ULL, 1ULL, 63ULL, 64ULL, 130ULL, 320ULL}) {
        SparseBitset rows(n);
        std::vector<Rows> levels{Rows{}};
        for (std::uint64_t r = 0; r < n; ++r) levels[0].insert(r);
        std::vector<ShallowBitset> snapshots{rows.active_words()};
        std::vector<Rows> snapshot_rows{levels[0]};
        for (int step = 0; step < 60; ++step) {
            if (levels.size() > 1 && rng() % 3 == 0) {
                rows.restore_level();
                levels.pop_back();
            } else {
                // Sparse masks empty whole words, so the active prefix shrinks.
                Bitset mask(n);
                const bool value = rng() % 2 == 0;
                const std::uint64_t kept_words = rng();
                Rows next;
                for (const std::uint64_t r : levels.back()) {
                    const bool set = rng() % 4 != 0 && ((kept_words >> (r / 64)) & 1) == 1;
                    if (set) mask.set(r);
                    if (set == value) next.insert(r);
                }
                rows.intersect(mask, value);
                levels.push_back(next);
            }
            // Written over a stale, longer buffer: the same words, and the
            // rows written are the covered rows.
            ShallowBitset reused(rows.word_count() + 2, ~0ULL);
            ASSERT_EQ(rows.active_words_into(reused), levels.back().size());
            ASSERT_EQ(reused, rows.active_words());
            ASSERT_EQ(rows_in(reused), levels.back().size());
            if (rng() % 4 == 0) {
                snapshots.push_back(rows.active_words());
                snapshot_rows.push_back(levels.back());
            }
            for (std::size_t s = 0; s < snapshots.size(); ++s) {
                std::uint64_t shared = 0;
                for (const std::uint64_t r : levels.back()) shared += snapshot_rows[s].count(r);
                ASSERT_EQ(rows.count_shared(snapshots[s]), shared) << n << " " << step << " " << s;
                ASSERT_EQ(rows_in(snapshots[s]) - shared, rows.sub(snapshots[s]).second);
            }
        }
    }
}

TEST(SparseBitsetShared, RejectsAShorterSnapshot) {
    const SparseBitset rows(130);
    EXPECT_THROW((void)rows.count_shared(ShallowBitset{~0ULL}), platform::BrokenInvariant);
}

}  // namespace
