// One check for the trie tests: two records read the same, bit for bit
// (-0 and NaN too), whatever kind of record each was read from.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "quorra/caching/helpers/node_data.hpp"

inline void expect_same_data(const quorra::caching::helpers::NodeData& a,
                             const quorra::caching::helpers::NodeData& b) {
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    EXPECT_EQ(bits(a.error), bits(b.error));
    EXPECT_EQ(bits(a.upper_bound), bits(b.upper_bound));
    EXPECT_EQ(bits(a.lower_bound), bits(b.lower_bound));
    EXPECT_EQ(bits(a.leaf_error), bits(b.leaf_error));
    EXPECT_EQ(bits(a.leaf_prediction), bits(b.leaf_prediction));
    EXPECT_EQ(a.support, b.support);
    EXPECT_EQ(a.test, b.test);
    EXPECT_EQ(a.complete, b.complete);
    EXPECT_EQ(a.is_leaf, b.is_leaf);
}
