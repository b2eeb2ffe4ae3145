// The children's bounds from entries the caller found: a child's error
// bounds it from below only when the child is final, and the similarity
// bound raises what the cache proves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "quorra/bitsets/bitset.hpp"
#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/similarities/child_lower_bounds.hpp"
#include "quorra/cover/similarities/similarity_cover.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::caching::helpers::NodeData;
using quorra::cover::Cover;
using quorra::cover::make_item;
using quorra::cover::similarities::child_lower_bounds;
using quorra::cover::similarities::proven_lower_bound;
using quorra::cover::similarities::SimilarityCover;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

NodeData entry(double error, double upper_bound, double lower_bound) {
    NodeData n(0);
    n.error = error;
    n.upper_bound = upper_bound;
    n.lower_bound = lower_bound;
    return n;
}

TEST(ProvenChildBounds, OnlyAFinalErrorIsALowerBound) {
    struct Case {
        double error, upper_bound, lower_bound, expected;
    };
    const Case cases[] = {
        {3.0, inf, 1.0, 1.0},   // a tree found, not final: only an upper bound
        {3.0, 7.0, 1.0, 3.0},   // final: the error is the optimum
        {3.0, nan, 1.0, 1.0},   // a NaN upper bound does not make it final
        {inf, 7.0, 2.0, 2.0},   // final without a tree beating 7
        {nan, 7.0, 2.0, 2.0},
        {inf, inf, 0.0, 0.0},   // fresh
        {3.0, inf, nan, nan},
    };
    for (const Case& c : cases) {
        const NodeData n = entry(c.error, c.upper_bound, c.lower_bound);
        const double got = proven_lower_bound(n);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.error << " " << c.upper_bound;
        } else {
            EXPECT_EQ(got, c.expected) << c.error << " " << c.upper_bound;
        }
    }
}

TEST(ProvenChildBounds, CacheAndSimilarityPerChild) {
    // 8 rows; feature 0 is 1 on rows 0..3, feature 1 on even rows.
    std::vector<Bitset> attributes(2, Bitset(8));
    for (std::uint64_t r = 0; r < 8; ++r) {
        if (r < 4) attributes[0].set(r);
        if (r % 2 == 0) attributes[1].set(r);
    }
    Cover cover(std::move(attributes), {}, 8);
    // Snapshot of rows {0, 2, 4, 6} with bound 5: child feature 0 = 1 (rows
    // 0..3) lacks two of them, bound 3; so does child feature 0 = 0.
    SimilarityCover similarity;
    cover.branch_on(make_item(1, true));
    similarity.store(cover, 5.0);
    cover.backtrack();

    const NodeData open = entry(4.5, inf, 1.0);   // not final: 1.0 proven
    const NodeData final = entry(4.5, 9.0, 1.0);  // final: 4.5 proven
    auto bounds = child_lower_bounds(&open, nullptr, cover, similarity, 0, false);
    EXPECT_EQ(bounds.lb0, 1.0);
    EXPECT_EQ(bounds.lb1, 0.0);
    bounds = child_lower_bounds(&open, &final, cover, similarity, 0, true);
    EXPECT_EQ(bounds.lb0, 3.0);  // the similarity bound knows more
    EXPECT_EQ(bounds.lb1, 4.5);  // the final child's optimum
    const NodeData unknown = entry(nan, inf, nan);
    bounds = child_lower_bounds(&unknown, nullptr, cover, similarity, 0, true);
    EXPECT_EQ(bounds.lb0, 3.0);  // a NaN bound gives way
    EXPECT_EQ(bounds.lb1, 3.0);
    EXPECT_EQ(cover.count(), 8u);
    EXPECT_TRUE(cover.history().empty());
}

}  // namespace
