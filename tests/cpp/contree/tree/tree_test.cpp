// Blank trees, grafting, normalisation into leaves, and validation with every
// refusal text, cycles and links outside the arena included.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "contree/tree/tree.hpp"

namespace {

using contree::tree::Tree;
using contree::tree::TreeError;
using contree::tree::TreeNode;

// The largest 64-bit value marks something absent in two places here: the error of a node that has
// none yet, and a feature number that means no feature.
constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();

// The child links of one node, where 0 means no child: the root sits at 0 and is nobody's child.
// The defaulted comparison lets a test check the shape of a whole tree in one expectation.
struct Links {
    std::uint64_t left, right;
    friend bool operator==(const Links&, const Links&) = default;
};

// Lists the links in arena order, not in walking order, so nodes that can no longer be reached
// from the root still show up in the result.
std::vector<Links> links_of(const Tree& tree) {
    std::vector<Links> out;
    for (const auto& node : tree.nodes) {
        out.push_back({node.left, node.right});
    }
    return out;
}

// Feature, threshold and links keep the defaults of TreeNode. The error is 0 unless given, unlike
// a blank node, whose error is `unknown`.
TreeNode leaf(std::uint64_t label, std::uint64_t error = 0) {
    TreeNode n;
    n.label = label;
    n.error = error;
    return n;
}

// The label is set to 0 although an internal node does not need one: when normalising turns such a
// node into a leaf, it then has a label and passes validation. Passing 0 for a link leaves that
// child out.
TreeNode split(std::uint64_t feature, double threshold, std::uint64_t left, std::uint64_t right) {
    TreeNode n;
    n.feature = feature;
    n.threshold = threshold;
    n.label = 0;
    n.left = left;
    n.right = right;
    return n;
}

// Sets each index to the node's place in the arena, so the cases can list nodes in order and give
// links as plain positions.
Tree tree_of(std::vector<TreeNode> nodes) {
    for (std::uint64_t i = 0; i < nodes.size(); ++i) {
        nodes[i].index = i;
    }
    return Tree{std::move(nodes)};
}

TEST(ContinuousTree, EmptyTreesArePreOrderCompleteAndBlank) {
    EXPECT_EQ(links_of(Tree::empty_tree(0)), (std::vector<Links>{{0, 0}}));
    EXPECT_EQ(links_of(Tree::empty_tree(1)), (std::vector<Links>{{1, 2}, {0, 0}, {0, 0}}));
    const Tree d2 = Tree::empty_tree(2);
    // In pre-order a left child directly follows its parent, and the right child comes after the
    // whole left subtree. At depth 2 that subtree has three nodes, 1 to 3, so the root's right
    // child is 4.
    EXPECT_EQ(links_of(d2), (std::vector<Links>{{1, 4}, {2, 3}, {0, 0}, {0, 0}, {5, 6}, {0, 0}, {0, 0}}));
    for (std::uint64_t i = 0; i < d2.size(); ++i) {
        EXPECT_EQ(d2.nodes[i].index, i);
        // These are optionals, so the test is whether a value is present. A feature or label of 0
        // would count as set and fail here.
        EXPECT_FALSE(d2.nodes[i].feature || d2.nodes[i].threshold || d2.nodes[i].label);
        EXPECT_EQ(d2.nodes[i].error, unknown);
    }
    // A complete tree of depth 4 has 2^5 - 1 = 31 nodes.
    EXPECT_EQ(Tree::empty_tree(4).size(), 31U);
}

// Several cases hold more than one fault, and the expected text then fixes which check comes
// first. Reordering the checks in validation changes these messages even if the same trees are
// refused.
TEST(ContinuousTree, ValidationRefusalsInOrder) {
    TreeNode leaf_with_threshold = leaf(1);
    leaf_with_threshold.threshold = 0.5;
    TreeNode unlabeled_leaf;
    TreeNode leaf_with_child = leaf(1);
    // Index 1 exists in the two-node tree built below, so the refusal comes from a leaf having a
    // child and not from a link outside the arena.
    leaf_with_child.right = 1;
    struct Case {
        const char* name;
        Tree tree;
        std::string text;  // empty: valid
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Carries two faults at once, a threshold on a leaf and a missing label. The threshold must be
    // the one reported.
    TreeNode threshold_and_no_label = leaf_with_threshold;
    threshold_and_no_label.label.reset();
    // The node named in a message is not always the one holding the bad link. With two nodes and a
    // right link of 2, the text names node 2, the missing child, while a link back to an ancestor
    // or to itself names the node it starts from. In the last case both children are faulty, and
    // node 1 is reported because the left side is walked first.
    const std::vector<Case> cases = {
        {"two labelled leaves", tree_of({split(0, 1.5, 1, 2), leaf(0), leaf(1)}), ""},
        {"single leaf", tree_of({leaf(0)}), ""},
        {"nan threshold", tree_of({split(0, nan, 1, 2), leaf(0), leaf(1)}),
         "node 0: an internal node must carry a finite split threshold"},
        {"infinite threshold", tree_of({split(0, inf, 1, 2), leaf(0), leaf(1)}),
         "node 0: an internal node must carry a finite split threshold"},
        {"threshold before label", tree_of({threshold_and_no_label}), "node 0: a leaf must not carry a split threshold"},
        {"leaf with a child", tree_of({leaf_with_child, leaf(0)}), "node 0: a leaf must not have children"},
        {"unlabelled leaf", tree_of({split(0, 1.0, 1, 2), leaf(0), unlabeled_leaf}), "node 2: a leaf must carry a label"},
        {"one child", tree_of({split(0, 1.0, 1, 0), leaf(0)}), "node 0: an internal node must have two children"},
        {"child at the arena's length", tree_of({split(0, 1.0, 1, 2), leaf(0)}),
         "node 2: child index points outside the arena"},
        {"right child back to an ancestor", tree_of({split(0, 1.0, 1, 2), leaf(0), split(1, 2.0, 3, 2), leaf(1)}),
         "node 3: the tree contains a cycle"},
        {"left child back to itself", tree_of({split(0, 1.0, 1, 2), leaf(0), split(1, 2.0, 2, 3), leaf(1)}),
         "node 2: the tree contains a cycle"},
        {"left failure reported before right", tree_of({split(0, 1.0, 1, 2), unlabeled_leaf, split(0, nan, 1, 1)}),
         "node 1: a leaf must carry a label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.tree.validate_from(0, 0);
        if (c.text.empty()) {
            EXPECT_TRUE(result.has_value());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind(), TreeError::Kind::InvalidNode);
            EXPECT_EQ(result.error().message(), c.text);
        }
    }
}

TEST(ContinuousTree, ErrorTexts) {
    EXPECT_EQ(TreeError::empty().message(), "the tree is empty");
    EXPECT_EQ(TreeError::feature_out_of_range(3, 7, 5).message(), "node 3 tests feature 7, but the instance has 5");
    EXPECT_EQ(TreeError::value_count(10, 3).message(), "10 values is not a whole number of rows of 3 features");
    // Two errors built separately compare equal, so comparison goes by content.
    EXPECT_EQ(TreeError::invalid_node(4, "a leaf must carry a label"), TreeError::invalid_node(4, "a leaf must carry a label"));
}

TEST(ContinuousTree, NormalizeTurnsUnusableSplitsIntoLeaves) {
    // Root with a feature but no children becomes a leaf; label and error stay.
    Tree lone = tree_of({split(0, 1.0, 0, 0)});
    // A nonzero error, so that keeping it can be told apart from resetting it to zero.
    lone.nodes[0].error = 3;
    lone.normalize_from(0);
    EXPECT_FALSE(lone.nodes[0].feature || lone.nodes[0].threshold);
    EXPECT_EQ(lone.nodes[0].label, 0U);
    EXPECT_EQ(lone.nodes[0].error, 3U);

    // Only a left child: the split stays, the left child is normalised.
    Tree one_sided = tree_of({split(0, 1.0, 1, 0), split(1, 2.0, 0, 0)});
    one_sided.normalize_from(0);
    EXPECT_EQ(one_sided.nodes[0].feature, 0U);
    EXPECT_FALSE(one_sided.nodes[1].feature);
    // Normalising does not repair a split with one child: the root keeps its feature, and
    // validation still refuses it for lacking a second child.
    EXPECT_FALSE(one_sided.validate_from(0, 0).has_value());

    // The "none" feature marks a leaf too; its children are unlinked.
    Tree none_feature = tree_of({split(unknown, 1.0, 1, 2), leaf(0), leaf(1)});
    none_feature.normalize_from(0);
    EXPECT_EQ(links_of(none_feature)[0], (Links{0, 0}));
    // This passes only if the threshold was cleared along with the links, since a leaf with a
    // threshold is refused. The label 0 comes from `split`.
    EXPECT_TRUE(none_feature.validate_from(0, 0).has_value());

    // Normalising a node outside the arena changes nothing.
    Tree unchanged = tree_of({leaf(0)});
    unchanged.normalize_from(5);
    EXPECT_EQ(unchanged, tree_of({leaf(0)}));
}

TEST(ContinuousTree, NormalizeStopsAtABackwardLink) {
    // Built first with no right child at node 2. The next line then links that node to itself, so
    // a walk following each link blindly would never end.
    Tree cyclic = tree_of({split(0, 1.0, 1, 2), leaf(0), split(1, 2.0, 3, 0), leaf(1)});
    cyclic.nodes[2].right = 2;  // self-link
    cyclic.normalize_from(0);   // must return
    // Normalising ends without mending the tree, and validation is still needed to detect the bad
    // link.
    EXPECT_FALSE(cyclic.validate_from(0, 0).has_value());
}

TEST(ContinuousTree, GraftingALeafUnlinksChildrenWithoutShrinking) {
    Tree target = Tree::empty_tree(1);
    const Tree source = tree_of({leaf(1, 4)});
    target.update_subtree(0, source, 0);
    // The old children stay in the arena at 1 and 2, only unlinked. The size therefore tells how
    // many nodes are stored, not how many are in use.
    ASSERT_EQ(target.size(), 3U);
    EXPECT_EQ(links_of(target)[0], (Links{0, 0}));
    EXPECT_EQ(target.nodes[0].label, 1U);
    EXPECT_EQ(target.nodes[0].error, 4U);
    EXPECT_EQ(target.nodes[0].index, 0U);
}

TEST(ContinuousTree, GraftingTwoLevelsOntoALeafAppendsInPreOrder) {
    // Grafted below node 2 of a three-node target, source nodes 1, 2, 3 and 4 land at 3, 4, 5 and
    // 6. The links must be rewritten to these places, as the source's own numbers would point at
    // the wrong nodes.
    Tree source = tree_of({split(0, 1.5, 1, 4), split(1, 0.5, 2, 3), leaf(0, 0), leaf(1, 1), leaf(2, 2)});
    source.nodes[0].error = 3;
    Tree target = tree_of({split(5, 9.0, 1, 2), leaf(7), leaf(8)});
    target.update_subtree(2, source, 0);
    // Node 2 takes the root payload; 3 (its left) with 4 and 5 below, then 6.
    ASSERT_EQ(target.size(), 7U);
    EXPECT_EQ(links_of(target),
              (std::vector<Links>{{1, 2}, {0, 0}, {3, 6}, {4, 5}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(target.nodes[2].feature, 0U);
    EXPECT_EQ(target.nodes[2].threshold, 1.5);
    EXPECT_EQ(target.nodes[2].error, 3U);
    EXPECT_EQ(target.nodes[3].feature, 1U);
    EXPECT_EQ(target.nodes[4].label, 0U);
    EXPECT_EQ(target.nodes[5].label, 1U);
    EXPECT_EQ(target.nodes[6].label, 2U);
    for (std::uint64_t i = 0; i < target.size(); ++i) {
        // The index follows the place in the target, not the source: node 4 here was node 2 over
        // there.
        EXPECT_EQ(target.nodes[i].index, i);
    }
    EXPECT_TRUE(target.validate_from(0, 0).has_value());
}

TEST(ContinuousTree, GraftingReusesExistingChildrenAndBlanksMissingSources) {
    // Onto a depth-2 blank tree, graft a source whose right side is a leaf:
    // the existing nodes are reused, the right side's children unlinked.
    Tree target = Tree::empty_tree(2);
    const Tree source = tree_of({split(0, 1.0, 1, 4), split(1, 2.0, 2, 3), leaf(0), leaf(1), leaf(1)});
    target.update_subtree(0, source, 0);
    EXPECT_EQ(target.size(), 7U);
    // Node 4 had children 5 and 6 and becomes a leaf, so its links go to 0. Nodes 5 and 6 remain
    // as unused blanks, and nothing is appended because the target already had a place for every
    // source node.
    EXPECT_EQ(links_of(target),
              (std::vector<Links>{{1, 4}, {2, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    // The blanks at 5 and 6 carry no label and would be refused as leaves. They do no harm here
    // because validation follows links from the root and does not scan the arena.
    EXPECT_TRUE(target.validate_from(0, 0).has_value());

    // A source node outside the other tree gives a blank payload.
    Tree blanked = tree_of({leaf(3, 1)});
    blanked.update_subtree(0, source, 99);
    // The old label 3 and error 1 are overwritten, not kept: a missing source clears the target
    // node.
    EXPECT_FALSE(blanked.nodes[0].label);
    EXPECT_EQ(blanked.nodes[0].error, unknown);
}

TEST(ContinuousTree, GraftingFromItself) {
    Tree tree = tree_of({split(0, 1.0, 1, 2), leaf(0), split(1, 2.0, 3, 4), leaf(1), leaf(2)});
    // Source and target are the same tree, so appending nodes can move the very vector being read.
    // A reference to a source node held across an append would dangle.
    tree.update_subtree(1, tree, 2);
    EXPECT_EQ(tree.nodes[1].feature, 1U);
    ASSERT_EQ(tree.size(), 7U);
    // Node 1 gets copies of nodes 3 and 4 at 5 and 6. Linking to 3 and 4 themselves would make
    // nodes 1 and 2 share children.
    EXPECT_EQ(links_of(tree)[1], (Links{5, 6}));
    EXPECT_EQ(tree.nodes[5].label, 1U);
    EXPECT_EQ(tree.nodes[6].label, 2U);
    EXPECT_TRUE(tree.validate_from(0, 0).has_value());
}

}  // namespace
