// The similarity bounds of both children read without branching: on random
// covers each equals the bound after branch_on, at any depth and with stale
// inactive words, and leaves the cover's rows, trail and word order alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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

TEST(BoundIfBranchOn, EqualsTheBoundAfterBranching) {
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        const std::uint64_t n = rng() % 400;
        const std::size_t n_features = 6;
        std::vector<Bitset> attributes(n_features, Bitset(n));
        for (std::size_t f = 0; f < n_features; ++f) {
            // Dense and sparse features, some empty on whole words.
            const std::uint64_t odds = 1 + rng() % 6;
            for (std::uint64_t r = 0; r < n; ++r) {
                if (rng() % odds == 0 && ((r / 64) + f) % 3 != 0) attributes[f].set(r);
            }
        }
        Cover cover(std::move(attributes), {}, n);
        SimilarityCover similarity;
        for (int step = 0; step < 30; ++step) {
            const auto item = make_item(rng() % n_features, rng() % 2 == 0);
            if (cover.history().size() < 3 && rng() % 2 == 0) {
                cover.branch_on(item);
            } else if (!cover.history().empty() && rng() % 3 == 0) {
                cover.backtrack();
            }
            if (rng() % 3 == 0) {
                cover.branch_on(make_item(rng() % n_features, rng() % 2 == 0));
                similarity.store(cover, static_cast<double>(rng() % 50));
                cover.backtrack();
            }
            const std::vector<std::uint64_t> index_before(cover.rows().index().begin(), cover.rows().index().end());
            const auto records_before = cover.rows().manager().records();
            const auto count_before = cover.count();
            const auto read = similarity.bounds_if_branch_on(cover, quorra::cover::feature_of(item));
            EXPECT_EQ(std::vector<std::uint64_t>(cover.rows().index().begin(), cover.rows().index().end()),
                      index_before);
            EXPECT_EQ(cover.rows().manager().records(), records_before);
            EXPECT_EQ(cover.count(), count_before);
            for (const bool value : {false, true}) {
                cover.branch_on(make_item(quorra::cover::feature_of(item), value));
                const double branched = similarity.bound(cover);
                cover.backtrack();
                ASSERT_EQ(value ? read.one : read.zero, branched) << trial << " " << step << " " << value;
            }
        }
    }
}

}  // namespace
