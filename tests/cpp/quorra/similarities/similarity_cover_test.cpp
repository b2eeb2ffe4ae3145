// The similarity bound and the snapshot slots on small covers, and a brute
// force over explicit row sets on random covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/similarities/similarity_cover.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::cover::Cover;
using quorra::cover::make_item;
using quorra::cover::similarities::SimilarityCover;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Rows = std::set<std::uint64_t>;

// A cover of n rows with one feature per given row set (the rows where the
// feature is 1), so that branch_on(feature, 1) leaves exactly that set.
Cover make_cover(std::uint64_t n, const std::vector<Rows>& features) {
    std::vector<Bitset> attributes;
    for (const Rows& rows : features) {
        Bitset bits(n);
        for (std::uint64_t r : rows) bits.set(r);
        attributes.push_back(std::move(bits));
    }
    return Cover(std::move(attributes), {}, n);
}

Rows range(std::uint64_t begin, std::uint64_t end) {
    Rows rows;
    for (std::uint64_t r = begin; r < end; ++r) rows.insert(r);
    return rows;
}

// Snapshots the rows of feature f (value 1) into `similarity` with `beta`.
void store_feature(Cover& cover, SimilarityCover& similarity, std::uint64_t f, double beta) {
    cover.branch_on(make_item(f, true));
    similarity.store(cover, beta);
    cover.backtrack();
}

double bound_on_feature(Cover& cover, const SimilarityCover& similarity, std::uint64_t f) {
    cover.branch_on(make_item(f, true));
    const double b = similarity.bound(cover);
    cover.backtrack();
    return b;
}

TEST(SimilarityCover, StartsEmptyAndBoundsToZero) {
    Cover cover = make_cover(10, {});
    const SimilarityCover similarity;
    EXPECT_FALSE(similarity.first_slot().has_value());
    EXPECT_FALSE(similarity.second_slot().has_value());
    EXPECT_EQ(similarity.first_bound(), inf);
    EXPECT_EQ(similarity.second_bound(), inf);
    EXPECT_EQ(similarity.bound(cover), 0.0);
}

TEST(SimilarityCover, OneSnapshotLosesOnePerMissingRow) {
    // Snapshot: rows 0..9 (feature 0). Current covers: a superset, a set
    // lacking 3 of them, one lacking all but one.
    Cover cover = make_cover(100, {range(0, 10), range(0, 50), range(3, 60), range(9, 100)});
    SimilarityCover similarity;
    store_feature(cover, similarity, 0, 7.0);
    EXPECT_EQ(bound_on_feature(cover, similarity, 1), 7.0);
    EXPECT_EQ(bound_on_feature(cover, similarity, 2), 4.0);
    EXPECT_EQ(bound_on_feature(cover, similarity, 3), 0.0);  // 9 missing: never below 0
    EXPECT_EQ(similarity.bound(cover), 7.0);                 // the full cover
}

TEST(SimilarityCover, TwoSnapshotsGiveTheLargerBound) {
    // Current rows: 0..9. Snapshot A (rows 0..9) and snapshot B (rows 0..14,
    // 5 of them missing now).
    Cover cover = make_cover(64, {range(0, 10), range(0, 15)});
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 0, 4.0);  // gives 4
        store_feature(cover, similarity, 1, 3.0);  // gives -2
        EXPECT_EQ(bound_on_feature(cover, similarity, 0), 4.0);
    }
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 1, 3.0);  // gives -2
        store_feature(cover, similarity, 0, 3.0);  // gives 3
        EXPECT_EQ(bound_on_feature(cover, similarity, 0), 3.0);
    }
}

TEST(SimilarityCover, NaNAndInfiniteBetas) {
    Cover cover = make_cover(20, {range(0, 5), range(0, 10)});
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 0, nan);
        EXPECT_EQ(similarity.bound(cover), 0.0);
        store_feature(cover, similarity, 1, 6.0);
        EXPECT_EQ(bound_on_feature(cover, similarity, 0), 1.0);  // 6 - 5
    }
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 0, 2.0);
        store_feature(cover, similarity, 1, nan);  // a NaN second term leaves b
        EXPECT_EQ(bound_on_feature(cover, similarity, 0), 2.0);
    }
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 0, inf);
        EXPECT_EQ(bound_on_feature(cover, similarity, 1), inf);
        store_feature(cover, similarity, 1, -inf);
        EXPECT_EQ(bound_on_feature(cover, similarity, 1), inf);
    }
}

TEST(SimilarityCover, FillsEmptySlotsFirstThenReplacesTheCloserOne) {
    // New cover N = rows 0..9. Candidates for the slots, by symmetric
    // difference from N: A = 0..14 (5), B = 5..9 (5), C = 0..15 (6).
    Cover cover = make_cover(128, {range(0, 10), range(0, 15), range(5, 10), range(0, 16)});
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 1, 1.0);  // A fills the first slot
        store_feature(cover, similarity, 2, 2.0);  // B fills the second
        EXPECT_EQ(similarity.first_bound(), 1.0);
        EXPECT_EQ(similarity.second_bound(), 2.0);
        store_feature(cover, similarity, 0, 9.0);  // 5 and 5: the first slot
        EXPECT_EQ(similarity.first_bound(), 9.0);
        EXPECT_EQ(similarity.second_bound(), 2.0);
        cover.branch_on(make_item(0, true));
        EXPECT_EQ(*similarity.first_slot(), cover.rows().active_words());
        cover.backtrack();
    }
    {
        SimilarityCover similarity;
        store_feature(cover, similarity, 3, 1.0);  // C: 6
        store_feature(cover, similarity, 1, 2.0);  // A: 5
        store_feature(cover, similarity, 0, 9.0);  // 6 and 5: the second slot
        EXPECT_EQ(similarity.first_bound(), 1.0);
        EXPECT_EQ(similarity.second_bound(), 9.0);
        cover.branch_on(make_item(0, true));
        EXPECT_EQ(*similarity.second_slot(), cover.rows().active_words());
        cover.backtrack();
    }
}

TEST(SimilarityCover, SnapshotsHoldInactiveWordsAsZero) {
    // 3 words; the snapshot's rows lie only in word 1, so words 0 and 2 are
    // inactive and must read 0 even where their stored values are stale,
    // also when an earlier, fuller snapshot is overwritten.
    Cover cover = make_cover(192, {range(0, 192), range(70, 80)});
    SimilarityCover similarity;
    similarity.store(cover, 1.0);
    similarity.store(cover, 2.0);
    store_feature(cover, similarity, 1, 3.0);  // replaces the first slot (a tie)
    const std::vector<std::uint64_t> expected = {0, ((std::uint64_t{1} << 10) - 1) << 6, 0};
    EXPECT_EQ(*similarity.first_slot(), expected);
    EXPECT_EQ(similarity.first_bound(), 3.0);
}

TEST(SimilarityCover, EmptyCoverSnapshotIsAFilledSlot) {
    Cover cover = make_cover(0, {});
    SimilarityCover similarity;
    similarity.store(cover, 5.0);
    ASSERT_TRUE(similarity.first_slot().has_value());
    EXPECT_TRUE(similarity.first_slot()->empty());
    EXPECT_EQ(similarity.bound(cover), 5.0);
}

// Brute force over explicit row sets: the bound and the slot replacement
// agree with set arithmetic on random covers of a few words.
TEST(SimilarityCover, MatchesSetArithmeticOnRandomCovers) {
    std::mt19937_64 rng(20261219);
    constexpr std::uint64_t n = 150;
    constexpr int n_features = 12;
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Rows> features(n_features);
        std::bernoulli_distribution keep(trial % 2 == 0 ? 0.5 : 0.1);
        for (Rows& rows : features) {
            for (std::uint64_t r = 0; r < n; ++r) {
                if (keep(rng)) rows.insert(r);
            }
        }
        Cover cover = make_cover(n, features);
        SimilarityCover similarity;
        struct Slot {
            Rows rows;
            double beta;
        };
        std::vector<Slot> model;  // model[0] first slot, model[1] second
        std::uniform_int_distribution<int> pick(0, n_features - 1);
        std::uniform_real_distribution<double> beta(-5.0, 60.0);
        for (int step = 0; step < 30; ++step) {
            const int f = pick(rng);
            const int g = pick(rng);
            // Current rows: feature f and feature g both 1.
            cover.branch_on(make_item(f, true));
            cover.branch_on(make_item(g, true));
            Rows now;
            std::ranges::set_intersection(features[f], features[g], std::inserter(now, now.end()));

            double expected = 0.0;
            for (const Slot& slot : model) {
                Rows missing;
                std::ranges::set_difference(slot.rows, now, std::inserter(missing, missing.end()));
                expected = std::max(expected, slot.beta - static_cast<double>(missing.size()));
            }
            ASSERT_EQ(similarity.bound(cover), expected) << trial << " " << step;

            const double b = beta(rng);
            if (model.size() < 2) {
                model.push_back({now, b});
            } else {
                std::uint64_t d[2];
                for (int k = 0; k < 2; ++k) {
                    Rows sym;
                    std::ranges::set_symmetric_difference(model[k].rows, now,
                                                          std::inserter(sym, sym.end()));
                    d[k] = sym.size();
                }
                model[d[0] > d[1] ? 1 : 0] = {now, b};
            }
            similarity.store(cover, b);
            ASSERT_EQ(similarity.first_bound(), model[0].beta);
            if (model.size() == 2) {
                ASSERT_EQ(similarity.second_bound(), model[1].beta);
            }
            cover.backtrack();
            cover.backtrack();
        }
    }
}

}  // namespace
