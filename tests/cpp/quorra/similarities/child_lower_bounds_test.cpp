// The children's lower bounds for dynamic branching: the cache bound of
// each child, raised by the similarity bound when that is in use, with the
// cover and the path left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "quorra/caching/helpers/search_path.hpp"
#include "quorra/caching/trie/trie.hpp"
#include "quorra/cover/cover.hpp"
#include "quorra/cover/item.hpp"
#include "quorra/cover/make_cover.hpp"
#include "quorra/cover/similarities/child_lower_bounds.hpp"
#include "quorra/cover/similarities/similarity_cover.hpp"

namespace {

using quorra::caching::helpers::NodeData;
using quorra::caching::helpers::SearchPath;
using quorra::caching::trie::Trie;
using quorra::cover::Cover;
using quorra::cover::Item;
using quorra::cover::make_item;
using quorra::cover::similarities::child_lower_bounds;
using quorra::cover::similarities::SimilarityCover;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// 8 rows, 3 features: feature 0 is 1 on rows 0..3, feature 1 on even rows,
// feature 2 on rows 0..5.
Cover eight_rows() {
    return quorra_test::make_cover(
        {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}}, 3);
}

NodeData& node_at(Trie& trie, std::vector<Item> itemset) {
    const auto inserted = trie.insert(itemset);
    return trie.node(inserted.index).data;
}

class ChildLowerBounds : public ::testing::Test {
protected:
    void SetUp() override {
        trie.push_root();
        // The search stands at the node {feature 2 = 1}.
        cover.branch_on(make_item(2, true));
        path.push(make_item(2, true));
    }
    void TearDown() override {
        // Nothing moved: the same rows and the same path.
        EXPECT_EQ(cover.count(), 6u);
        EXPECT_EQ(cover.history().size(), 1u);
        EXPECT_EQ(std::vector<Item>(path.begin(), path.end()), std::vector<Item>{make_item(2, true)});
    }

    Cover cover = eight_rows();
    Trie trie;
    SearchPath path;
};

TEST_F(ChildLowerBounds, CacheBoundsOfKnownAndUnknownChildren) {
    // Child feature 0 = 0: error not final, lower bound 12. Child feature
    // 0 = 1: no node.
    NodeData& child0 = node_at(trie, {make_item(0, false), make_item(2, true)});
    child0.error = inf;
    child0.lower_bound = 12.0;
    const SimilarityCover similarity;
    auto bounds = child_lower_bounds(trie, cover, path, similarity, 0, false);
    EXPECT_EQ(bounds.lb0, 12.0);
    EXPECT_EQ(bounds.lb1, 0.0);

    // The error of a child that is not final is only an upper bound: the
    // lower bound stays. Once final, its error is its optimum. A NaN error
    // falls back to the lower bound even there.
    child0.error = 3.0;
    NodeData& child1 = node_at(trie, {make_item(0, true), make_item(2, true)});
    child1.error = nan;
    child1.lower_bound = 2.5;
    bounds = child_lower_bounds(trie, cover, path, similarity, 0, false);
    EXPECT_EQ(bounds.lb0, 12.0);
    EXPECT_EQ(bounds.lb1, 2.5);
    // (child0's reference went stale when child1 was inserted: fetch again.)
    node_at(trie, {make_item(0, false), make_item(2, true)}).upper_bound = 3.0;
    child1.upper_bound = 3.0;
    bounds = child_lower_bounds(trie, cover, path, similarity, 0, false);
    EXPECT_EQ(bounds.lb0, 3.0);
    EXPECT_EQ(bounds.lb1, 2.5);
}

TEST_F(ChildLowerBounds, SimilarityRaisesTheCacheBound) {
    // Snapshot of rows {0, 2, 4} (feature 1 = 1 under feature 2 = 1) with
    // bound 5. Child feature 0 = 1 holds rows {0..3}: lacks row 4, bound 4.
    // Child feature 0 = 0 holds rows {4, 5}: lacks rows 0 and 2, bound 3.
    SimilarityCover similarity;
    cover.branch_on(make_item(1, true));
    similarity.store(cover, 5.0);
    cover.backtrack();

    // A final child: its error is proven.
    NodeData& child1 = node_at(trie, {make_item(0, true), make_item(2, true)});
    child1.error = 4.5;
    child1.upper_bound = 4.5;
    auto bounds = child_lower_bounds(trie, cover, path, similarity, 0, true);
    EXPECT_EQ(bounds.lb0, 3.0);
    EXPECT_EQ(bounds.lb1, 4.5);  // the cache knows more

    // Without the flag the similarity cover is not read.
    bounds = child_lower_bounds(trie, cover, path, similarity, 0, false);
    EXPECT_EQ(bounds.lb0, 0.0);
    EXPECT_EQ(bounds.lb1, 4.5);

    // A NaN cache bound gives way to the similarity bound.
    child1.error = nan;
    child1.lower_bound = nan;
    bounds = child_lower_bounds(trie, cover, path, similarity, 0, true);
    EXPECT_EQ(bounds.lb1, 4.0);
}

}  // namespace
