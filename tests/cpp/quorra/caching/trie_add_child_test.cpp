// Nodes made by a caller's own walk (child, then add_child past the deepest
// node found) mixed with insert and lookups by itemset: every walk must see
// the links the others made, with the indices a map model gives.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "platform/invariant.hpp"
#include "quorra/caching/trie/trie.hpp"

namespace {

using quorra::caching::InsertStatus;
using quorra::caching::helpers::NodeKey;
using quorra::caching::trie::Trie;
using Items = std::vector<std::uint64_t>;

// The walk a search makes for itself: existing links first, new nodes after.
std::uint64_t walk_and_add(Trie& trie, const Items& itemset) {
    std::uint64_t current = trie.root();
    std::size_t d = 0;
    for (; d < itemset.size(); ++d) {
        const auto next = trie.child(current, itemset[d]);
        if (!next) break;
        current = *next;
    }
    for (; d < itemset.size(); ++d) {
        current = trie.add_child(current, itemset[d]);
    }
    return current;
}

TEST(TrieAddChild, MixedWithInsertAgreesWithAMapModel) {
    std::mt19937_64 rng(41);
    Trie trie;
    trie.push_root();
    std::map<Items, std::uint64_t> model{{{}, 0}};
    std::set<Items> evaluated;
    for (int step = 0; step < 40000; ++step) {
        Items itemset;
        for (std::uint64_t item = 0; item < 30; ++item) {
            if (rng() % 8 == 0) itemset.push_back(item);
        }
        const int way = static_cast<int>(rng() % 3);
        if (way == 2) {
            const auto known = model.find(itemset);
            ASSERT_EQ(trie.update_node(NodeKey::Itemset{itemset}),
                      known == model.end() ? nullptr : &trie.node(known->second).data);
            continue;
        }
        for (std::size_t len = 1; len <= itemset.size(); ++len) {
            const Items prefix(itemset.begin(), itemset.begin() + static_cast<std::ptrdiff_t>(len));
            if (!model.contains(prefix)) model.emplace(prefix, model.size());
        }
        std::uint64_t index = 0;
        if (way == 0) {
            index = walk_and_add(trie, itemset);
        } else {
            const auto result = trie.insert(itemset);
            index = result.index;
            // Only a node given a leaf error below (never a new one) is evaluated.
            ASSERT_EQ(result.status, evaluated.contains(itemset) ? InsertStatus::Evaluated : InsertStatus::NotEvaluated)
                << step;
        }
        ASSERT_EQ(index, model.at(itemset)) << step;
        ASSERT_EQ(trie.size(), model.size());
        trie.node(index).data.leaf_error = 1.0;
        evaluated.insert(itemset);
    }
}

TEST(TrieAddChild, NeedsAnExistingParent) {
    Trie trie;
    trie.push_root();
    EXPECT_THROW((void)trie.add_child(1, 3), platform::BrokenInvariant);
}

}  // namespace
