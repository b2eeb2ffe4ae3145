// The trie's node store: every node reads back by its index across the
// blocks of every size, and a reference taken early stays good while nodes
// are added (the search holds one while a short record moves to a full one).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorra/caching/trie/node_arena.hpp"

namespace {

using quorra::caching::trie::NodeArena;

struct Small {
    std::uint64_t value;
};

TEST(NodeArena, IndicesAndReferencesHoldAcrossEveryBlock) {
    NodeArena<Small> arena;
    const std::uint64_t n = 2 * NodeArena<Small>::block_nodes + 777;
    std::vector<const Small*> early;
    for (std::uint64_t i = 0; i < n; ++i) {
        arena.push_back(Small{i * 3 + 1});
        if (i == 0 || i == 63 || i == 64 || i == 127 || i == 128 || i == 1000 ||
            i == NodeArena<Small>::block_nodes - 1 || i == NodeArena<Small>::block_nodes) {
            early.push_back(&arena[i]);
        }
    }
    ASSERT_EQ(arena.size(), n);
    for (std::uint64_t i = 0; i < n; ++i) {
        ASSERT_EQ(arena[i].value, i * 3 + 1) << i;
    }
    for (const Small* p : early) {
        EXPECT_EQ((p->value - 1) % 3, 0U);
        EXPECT_EQ(&arena[(p->value - 1) / 3], p);
    }
    arena.clear();
    EXPECT_TRUE(arena.empty());
    arena.push_back(Small{5});
    EXPECT_EQ(arena[0].value, 5U);
}

}  // namespace
