// Assembling the result tree from cache entries: pre-order, stored subtrees
// grafted, unusable splits turned into leaves.
#include <gtest/gtest.h>

#include <limits>

#include "contree/algorithms/shared/solution_tree.hpp"
#include "platform/invariant.hpp"

namespace {

using contree::algorithms::shared::build_solution_tree;
using contree::caching::Cache;
using contree::caching::Entry;
using contree::tree::Tree;
using contree::tree::TreeNode;

Entry split_entry(std::uint64_t feature, double threshold, std::uint64_t left, std::uint64_t right,
                  std::uint64_t error) {
    Entry e;
    e.feature = feature;
    e.threshold = threshold;
    e.left = left;
    e.right = right;
    e.error = error;
    e.label = 0;
    return e;
}

Entry leaf_entry(std::uint64_t label, std::uint64_t error) {
    Entry e;
    e.label = label;
    e.error = error;
    return e;
}

// The sides of a stored depth-2 subtree, two leaves (errors 0 and 1) below
// the split of its entry.
contree::caching::Depth2Record depth_one(std::uint32_t left_label, std::uint32_t right_label) {
    contree::caching::Depth2Record r;
    r.leaf_label[0] = left_label;
    r.leaf_error[0] = 0;
    r.leaf_label[2] = right_label;
    r.leaf_error[2] = 1;
    return r;
}

TEST(SolutionTree, EmptyCacheGivesAnEmptyTree) {
    EXPECT_TRUE(build_solution_tree(Cache{}).empty());
}

TEST(SolutionTree, RootWithoutChildrenIsOneLeaf) {
    Cache cache;
    cache.arena.push_back(leaf_entry(2, 5));
    const Tree t = build_solution_tree(cache);
    ASSERT_EQ(t.size(), 1U);
    EXPECT_EQ(t.nodes[0].label, 2U);
    EXPECT_EQ(t.nodes[0].error, 5U);
    EXPECT_TRUE(t.validate_from(0, 0).has_value());
}

TEST(SolutionTree, RootStoredSubtreeWinsOverItsChildren) {
    Cache cache;
    // The entry's children are not read: its sides are the stored ones.
    Entry root = split_entry(0, 0.5, 1, 2, 1);
    root.tree = cache.insert_subtree(depth_one(0, 1));
    cache.arena.push_back(root);
    cache.arena.push_back(leaf_entry(1, 0));
    cache.arena.push_back(leaf_entry(0, 0));
    const Tree t = build_solution_tree(cache);
    EXPECT_EQ(t, depth_one(0, 1).expand(root));
    ASSERT_EQ(t.nodes[0].feature, 0U);
    EXPECT_EQ(t.nodes[0].threshold, 0.5);
    EXPECT_EQ(t.nodes[t.nodes[0].left].label, 0U);
    EXPECT_EQ(t.nodes[t.nodes[0].right].label, 1U);
    EXPECT_TRUE(t.validate_from(0, 0).has_value());
    // A stored index outside the store gives the empty tree.
    cache.arena[0].tree = 7;
    EXPECT_TRUE(build_solution_tree(cache).empty());
}

TEST(SolutionTree, PreOrderWithGraftedSubtreesAndUnusableSplits) {
    // 0 splits into 1 and 2; 1 splits into 3 (stored depth-1 tree) and 4;
    // 2 has a feature but an infinite threshold, so it becomes a leaf.
    Cache cache;
    cache.arena.push_back(split_entry(0, 10.0, 1, 2, 3));
    cache.arena.push_back(split_entry(1, 5.0, 3, 4, 2));
    Entry inf_threshold = split_entry(2, std::numeric_limits<double>::infinity(), 4, 4, 1);
    inf_threshold.label = 1;
    cache.arena.push_back(inf_threshold);
    Entry stored = split_entry(2, 0.25, 0, 0, 1);
    stored.tree = cache.insert_subtree(depth_one(1, 0));
    cache.arena.push_back(stored);
    cache.arena.push_back(leaf_entry(1, 1));
    const Tree t = build_solution_tree(cache);
    // 0; 1; 2 (graft root) with 3, 4; 5 (entry 4); 6 (entry 2, made a leaf
    // after its children 7 and 8 were appended: they stay, unreachable).
    ASSERT_EQ(t.size(), 9U);
    EXPECT_EQ(t.nodes[0].left, 1U);
    EXPECT_EQ(t.nodes[0].right, 6U);
    EXPECT_EQ(t.nodes[1].feature, 1U);
    EXPECT_EQ(t.nodes[1].left, 2U);
    EXPECT_EQ(t.nodes[1].right, 5U);
    EXPECT_EQ(t.nodes[2].feature, 2U);
    EXPECT_EQ(t.nodes[2].threshold, 0.25);
    EXPECT_EQ(t.nodes[3].label, 1U);
    EXPECT_EQ(t.nodes[4].label, 0U);
    EXPECT_EQ(t.nodes[5].label, 1U);
    EXPECT_FALSE(t.nodes[6].feature || t.nodes[6].threshold);
    EXPECT_EQ(t.nodes[6].left + t.nodes[6].right, 0U);
    EXPECT_EQ(t.nodes[6].label, 1U);
    for (std::uint64_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t.nodes[i].index, i);
    }
    EXPECT_TRUE(t.validate_from(0, 0).has_value());
}

TEST(SolutionTree, TrivialEntriesAreNotExpandedAndMissingStoredTreesAreLeftOut) {
    Cache cache;
    cache.arena.push_back(split_entry(0, 1.0, 1, 2, 1));
    Entry trivial = split_entry(0, 0.5, 3, 3, 0);
    trivial.trivial = true;
    cache.arena.push_back(trivial);
    Entry missing_stored = leaf_entry(1, 1);
    missing_stored.tree = 5;
    cache.arena.push_back(missing_stored);
    cache.arena.push_back(leaf_entry(0, 0));
    const Tree t = build_solution_tree(cache);
    ASSERT_EQ(t.size(), 2U);
    // The trivial child keeps no children, so normalisation makes it a leaf.
    EXPECT_FALSE(t.nodes[1].feature);
    // A stored index outside the store gives no node: the root keeps one
    // child, which validation refuses.
    EXPECT_EQ(t.nodes[0].right, 0U);
    EXPECT_FALSE(t.validate_from(0, 0).has_value());
}

TEST(SolutionTree, ExpandingAnEntryOutsideTheArenaIsABrokenInvariant) {
    Cache cache;
    Tree t = Tree::empty_tree(0);
    EXPECT_THROW(contree::algorithms::shared::expand_children(cache, t, 0, 0), platform::BrokenInvariant);
}

}  // namespace
