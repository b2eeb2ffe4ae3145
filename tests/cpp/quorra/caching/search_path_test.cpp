// The search path as an ordered set, and its report of repeated pushes.
#include <gtest/gtest.h>

#include "quorra/caching/helpers/search_path.hpp"
#include "quorra/caching/trie/trie.hpp"

namespace {

using quorra::caching::helpers::SearchPath;
using Items = std::vector<std::uint64_t>;

Items items_of(const SearchPath& path) { return Items(path.begin(), path.end()); }

TEST(SearchPath, KeepsItemsAscending) {
    SearchPath path;
    EXPECT_TRUE(path.push(7));
    EXPECT_TRUE(path.push(2));
    EXPECT_TRUE(path.push(11));
    EXPECT_EQ(items_of(path), (Items{2, 7, 11}));
    EXPECT_TRUE(path.remove(7));
    EXPECT_FALSE(path.remove(7));
    EXPECT_EQ(items_of(path), (Items{2, 11}));
}

TEST(SearchPath, ReorderedTestsFindOneTrieNode) {
    quorra::caching::trie::Trie trie;
    trie.push_root();
    SearchPath a;
    a.push(7);
    a.push(2);
    SearchPath b;
    b.push(2);
    b.push(7);
    EXPECT_EQ(trie.insert(a.items()).index, trie.insert(b.items()).index);
    EXPECT_EQ(trie.size(), 3U);
}

// A caller that removes only what its push added keeps the outer item.
TEST(SearchPath, RepeatedPushReportsNothingAdded) {
    SearchPath path;
    EXPECT_TRUE(path.push(4));
    const bool added = path.push(4);
    EXPECT_FALSE(added);
    EXPECT_EQ(path.size(), 1U);
    if (added) path.remove(4);
    EXPECT_EQ(items_of(path), (Items{4}));
    // Removing after a repeated push does take the item out.
    path.remove(4);
    EXPECT_TRUE(path.empty());
}

}  // namespace
