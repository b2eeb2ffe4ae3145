// Blank trees, appending (and the refusal of a self-link), grafting another
// tree's subtree, and merging sibling leaves with its cascade.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/invariant.hpp"
#include "quorra/tree/tree.hpp"

namespace {

using quorra::tree::Tree;
using quorra::tree::TreeNode;
constexpr double inf = std::numeric_limits<double>::infinity();

// The shape of one node without its payload. A link of 0 means no child, which is unambiguous
// because the root sits at position 0 and is nobody's child.
struct Links {
    std::uint64_t left, right;
};

std::vector<Links> links_of(const Tree& tree) {
    std::vector<Links> out;
    for (const auto& node : tree.nodes) {
        out.push_back({node.left, node.right});
    }
    return out;
}

// Comparing vectors of Links finds this operator through argument-dependent lookup, so it has to
// stay in the same namespace as Links.
bool operator==(const Links& a, const Links& b) { return a.left == b.left && a.right == b.right; }

// Links are left out here, since a blank node can still have children; callers check those through
// links_of.
void expect_blank(const TreeNode& node, std::uint64_t position) {
    EXPECT_EQ(node.index, position);
    EXPECT_FALSE(node.test);
    EXPECT_FALSE(node.score);
    EXPECT_FALSE(node.value);
    EXPECT_EQ(node.error, inf);
}

// In pre-order a left child directly follows its parent and the right child comes after the whole
// left subtree: at depth 2 the root links to 1 and 4, as 2 and 3 belong to node 1. Depth d gives
// 2^(d+1) - 1 nodes.
TEST(Tree, EmptyTreesArePreOrderComplete) {
    const Tree d0 = Tree::empty_tree(0);
    ASSERT_EQ(d0.size(), 1U);
    EXPECT_EQ(links_of(d0), (std::vector<Links>{{0, 0}}));
    const Tree d1 = Tree::empty_tree(1);
    EXPECT_EQ(links_of(d1), (std::vector<Links>{{1, 2}, {0, 0}, {0, 0}}));
    const Tree d2 = Tree::empty_tree(2);
    EXPECT_EQ(links_of(d2), (std::vector<Links>{{1, 4}, {2, 3}, {0, 0}, {0, 0}, {5, 6}, {0, 0}, {0, 0}}));
    for (std::uint64_t i = 0; i < d2.size(); ++i) {
        expect_blank(d2.nodes[i], i);
    }
    EXPECT_EQ(Tree::empty_tree(3).size(), 15U);
}

TEST(Tree, RootErrorIsTheFirstNodesOrTheLargestDoubleWithoutNodes) {
    // A tree without nodes reports the largest finite double, while the root of a blank tree holds
    // infinity, so the two cases stay distinguishable.
    EXPECT_EQ(Tree{}.root_error(), std::numeric_limits<double>::max());
    Tree tree = Tree::empty_tree(1);
    tree.nodes[0].error = 2.5;
    tree.nodes[1].error = 1.0;
    EXPECT_EQ(tree.root_error(), 2.5);
}

TEST(Tree, AddNodeLinksUnderAnEarlierParentOnly) {
    Tree tree;
    TreeNode leaf;
    leaf.value = 1.0;
    // The index and left link set here are deliberately wrong for the new node: add_node must
    // overwrite both with its own position and 0, or the tree would carry links copied from
    // elsewhere.
    leaf.index = 99;
    leaf.left = 5;
    EXPECT_EQ(tree.add_node(7, true, leaf), 0U);  // the root: no parent link
    EXPECT_EQ(tree.nodes[0].index, 0U);
    EXPECT_EQ(tree.nodes[0].left, 0U);
    EXPECT_EQ(tree.add_node(0, false, leaf), 1U);
    EXPECT_EQ(tree.nodes[0].right, 1U);
    EXPECT_EQ(tree.nodes[1].value, 1.0);
    // parent == new position would be a self-link; past it, a dangling one.
    EXPECT_THROW(tree.add_node(2, true, leaf), platform::BrokenInvariant);
    EXPECT_THROW(tree.add_node(3, true, leaf), platform::BrokenInvariant);
    // The parent is checked before anything is appended, so a refused call leaves size and links
    // as they were.
    EXPECT_EQ(tree.size(), 2U);
    EXPECT_EQ(links_of(tree), (std::vector<Links>{{0, 1}, {0, 0}}));
}

TEST(Tree, CleanupMergesEqualLeavesAndKeepsTheParentsError) {
    Tree tree = Tree::empty_tree(1);
    tree.nodes[0].test = 4;
    tree.nodes[0].error = 3.0;
    tree.nodes[1].value = 1.0;
    tree.nodes[2].value = 1.0;
    tree.cleanup_leaves(0);
    // Merging only cuts the parent's links. The two leaves stay in the vector, unreachable, so the
    // positions of other nodes do not shift.
    ASSERT_EQ(tree.size(), 3U);
    EXPECT_FALSE(tree.nodes[0].test);
    EXPECT_EQ(tree.nodes[0].value, 1.0);
    EXPECT_EQ(tree.nodes[0].error, 3.0);
    EXPECT_EQ(links_of(tree)[0], (Links{0, 0}));
}

TEST(Tree, CleanupComparesExactly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> left, right;
    };
    // The first pair is 1.0 and the next double above it, so a tolerance would wrongly merge them.
    // NaN is unequal to itself, and two absent values do not count as equal either.
    for (const auto& [l, r] : std::vector<Case>{{1.0, 1.0000000000000002}, {nan, nan}, {std::nullopt, std::nullopt}, {1.0, std::nullopt}}) {
        Tree tree = Tree::empty_tree(1);
        tree.nodes[0].test = 0;
        tree.nodes[1].value = l;
        tree.nodes[2].value = r;
        tree.cleanup_leaves(0);
        EXPECT_TRUE(tree.nodes[0].test);
        EXPECT_EQ(links_of(tree)[0], (Links{1, 2}));
    }
}

TEST(Tree, CleanupCascadesUpward) {
    // Left split merges into a 0.0 leaf, which then merges with the right
    // 0.0 leaf; the root becomes a leaf.
    Tree tree;
    TreeNode split;
    split.test = 1;
    TreeNode zero;
    zero.value = 0.0;
    // The first call meets an empty tree and makes the root, ignoring its parent argument; the
    // identical call after it links a left child at position 1.
    tree.add_node(0, true, split);
    const auto left = tree.add_node(0, true, split);
    tree.add_node(left, true, zero);
    tree.add_node(left, false, zero);
    tree.add_node(0, false, zero);
    // The cascade depends on children being settled before their parent: node 1 becomes a 0.0 leaf
    // from nodes 2 and 3, and only then can the root match it with node 4.
    tree.cleanup_leaves(0);
    EXPECT_FALSE(tree.nodes[0].test);
    EXPECT_EQ(tree.nodes[0].value, 0.0);
    EXPECT_EQ(links_of(tree)[0], (Links{0, 0}));
    EXPECT_EQ(tree.size(), 5U);
}

TEST(Tree, CleanupCutsChildrenOfAValuedNodeWithoutTest) {
    Tree tree = Tree::empty_tree(2);
    tree.nodes[1].value = 2.0;  // no test, yet children
    tree.nodes[0].test = 0;
    tree.nodes[4].test = 1;
    tree.nodes[5].value = 3.0;
    tree.nodes[6].value = 4.0;
    tree.cleanup_leaves(0);
    EXPECT_EQ(links_of(tree)[1], (Links{0, 0}));
    EXPECT_EQ(links_of(tree)[4], (Links{5, 6}));
    EXPECT_TRUE(tree.nodes[0].test);  // left is a leaf now, right is not
    const Tree cleaned = tree;
    tree.cleanup_leaves(99);  // past the end: nothing
    EXPECT_EQ(tree, cleaned);
}

// Error, value and test all depend on the position, so a node copied to the wrong place shows up
// in the comparisons.
Tree depth2_answer() {
    Tree answer = Tree::empty_tree(2);
    for (std::uint64_t i = 0; i < answer.size(); ++i) {
        answer.nodes[i].error = static_cast<double>(i);
        answer.nodes[i].value = static_cast<double>(10 + i);
        answer.nodes[i].score = 0.5;
        answer.nodes[i].test = i;
    }
    return answer;
}

TEST(Tree, UpdateSubtreeAppendsMissingNodesInPreOrder) {
    Tree tree = Tree::empty_tree(1);
    const Tree answer = depth2_answer();
    // Node 2 is an existing leaf and takes the answer's root in place; the six other answer nodes
    // are appended at 3 to 8, giving 3 + 6 = 9 nodes.
    tree.update_subtree(2, answer, 0);
    ASSERT_EQ(tree.size(), 9U);
    EXPECT_EQ(links_of(tree)[2], (Links{3, 6}));
    EXPECT_EQ(links_of(tree)[3], (Links{4, 5}));
    EXPECT_EQ(links_of(tree)[6], (Links{7, 8}));
    // Node 2 takes answer node 0, node 3 answer node 1, ... in pre-order.
    for (std::uint64_t i = 0; i < 7; ++i) {
        const TreeNode& copied = tree.nodes[2 + i];
        EXPECT_EQ(copied.index, 2 + i);
        EXPECT_EQ(copied.error, static_cast<double>(i));
        EXPECT_EQ(copied.value, static_cast<double>(10 + i));
        EXPECT_EQ(copied.test, i);
        EXPECT_EQ(copied.score, 0.5);
    }
}

TEST(Tree, UpdateSubtreeReusesExistingChildren) {
    Tree tree = Tree::empty_tree(2);
    const Tree answer = depth2_answer();
    tree.update_subtree(0, answer, 0);
    EXPECT_EQ(tree.size(), 7U);
    EXPECT_EQ(links_of(tree), links_of(answer));
    // Both trees have the same layout and nothing is appended, so even the indices agree and whole
    // trees can be compared.
    EXPECT_EQ(tree, answer);
}

TEST(Tree, UpdateSubtreeKeepsLinksTheOtherLacks) {
    Tree tree = Tree::empty_tree(2);
    tree.nodes[5].value = 8.0;
    const Tree leaf = Tree::empty_tree(0);
    // A source leaf has links of 0, which add nothing and cut nothing: the target's old children
    // survive the graft along with their payload.
    tree.update_subtree(4, leaf, 0);
    EXPECT_EQ(links_of(tree)[4], (Links{5, 6}));
    EXPECT_EQ(tree.nodes[5].value, 8.0);
}

TEST(Tree, UpdateSubtreeFromPastTheEndClears) {
    Tree tree = depth2_answer();
    // A source position past the end resets the payload and keeps the links, whereas a target
    // position past the end, as in the last check, throws.
    tree.update_subtree(1, Tree::empty_tree(0), 5);
    EXPECT_FALSE(tree.nodes[1].test);
    EXPECT_FALSE(tree.nodes[1].score);
    EXPECT_FALSE(tree.nodes[1].value);
    EXPECT_EQ(tree.nodes[1].error, inf);
    EXPECT_EQ(links_of(tree)[1], (Links{2, 3}));
    EXPECT_THROW(tree.update_subtree(7, Tree::empty_tree(0), 0), platform::BrokenInvariant);
}

TEST(Tree, UpdateSubtreeFromItself) {
    Tree tree = depth2_answer();
    // Source and target share one vector that grows during the walk, so a reference to a source
    // node must not be held across an append. Node 2 takes node 4's payload, and copies of 5 and 6
    // land at 7 and 8. The source subtree does not contain node 2, so the walk ends.
    tree.update_subtree(2, tree, 4);  // a leaf takes the right subtree
    EXPECT_EQ(tree.size(), 9U);
    EXPECT_EQ(tree.nodes[2].value, 14.0);
    EXPECT_EQ(tree.nodes[7].value, 15.0);
    EXPECT_EQ(tree.nodes[8].value, 16.0);
}

// The recursive readings of graft and merge, to compare the stack-based
// versions against on random trees.
void reference_update(Tree& t, std::uint64_t node, const Tree& o, std::uint64_t on) {
    if (on >= o.size()) {
        t.nodes[node].test.reset();
        t.nodes[node].score.reset();
        t.nodes[node].value.reset();
        t.nodes[node].error = inf;
        return;
    }
    // Taken by value because add_node below may reallocate the nodes, which matters when both
    // arguments are the same tree.
    const TreeNode s = o.nodes[on];
    t.nodes[node].test = s.test;
    t.nodes[node].score = s.score;
    t.nodes[node].value = s.value;
    t.nodes[node].error = s.error;
    std::uint64_t l = t.nodes[node].left;
    std::uint64_t r = t.nodes[node].right;
    if (s.left != 0) {
        // The blank node is a placeholder that the recursive call fills. The left subtree is
        // finished before a right child is added, so appended nodes come out in pre-order, which
        // the exact comparison with update_subtree relies on.
        if (l == 0) l = t.add_node(node, true, TreeNode{});
        reference_update(t, l, o, s.left);
    }
    if (s.right != 0) {
        if (r == 0) r = t.add_node(node, false, TreeNode{});
        reference_update(t, r, o, s.right);
    }
}

void reference_cleanup(Tree& t, std::uint64_t node) {
    if (node >= t.size() || !t.nodes[node].has_children()) return;
    // Children go first so that a merge below can enable one here.
    if (t.nodes[node].left != 0) reference_cleanup(t, t.nodes[node].left);
    if (t.nodes[node].right != 0) reference_cleanup(t, t.nodes[node].right);
    TreeNode& n = t.nodes[node];
    // This cut comes before the merge check and ignores what the children hold.
    if (!n.test && n.value) {
        n.left = n.right = 0;
        return;
    }
    if (n.left == 0 || n.right == 0) return;
    const TreeNode a = t.nodes[n.left];
    const TreeNode b = t.nodes[n.right];
    // Only links decide what a leaf is: a child without children but with a test still merges if
    // the values match.
    if (!a.has_children() && !b.has_children() && a.value && b.value && *a.value == *b.value) {
        n.value = a.value;
        n.test.reset();
        n.left = n.right = 0;
    }
}

// Values are just 0 or 1, so equal siblings are common, and value, test and each child are drawn
// independently. That yields odd nodes too, such as a value with children but no test, or a single
// child.
Tree random_tree(std::mt19937_64& rng, int max_depth) {
    Tree tree;
    tree.add_node(0, true, TreeNode{});
    std::vector<std::pair<std::uint64_t, int>> open{{0, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        if (rng() % 4 != 0) tree.nodes[node].value = static_cast<double>(rng() % 2);
        if (rng() % 3 != 0) tree.nodes[node].test = rng() % 5;
        if (depth < max_depth) {
            for (const bool left : {true, false}) {
                if (rng() % 3 != 0) {
                    open.push_back({tree.add_node(node, left, TreeNode{}), depth + 1});
                }
            }
        }
    }
    return tree;
}

TEST(Tree, StackWalksAgreeWithRecursiveReadings) {
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 300; ++trial) {
        const Tree base = random_tree(rng, 5);
        const Tree other = random_tree(rng, 4);
        const std::uint64_t at = rng() % base.size();
        // The range includes other.size(), so some trials take the path that clears the target.
        // The target position is always valid because random_tree creates at least a root.
        const std::uint64_t from = rng() % (other.size() + 1);
        Tree ours = base;
        Tree reference = base;
        ours.update_subtree(at, other, from);
        reference_update(reference, at, other, from);
        // Equality covers indices and links, so both versions must also append in the same order.
        ASSERT_EQ(ours, reference) << trial;
        ours.cleanup_leaves(0);
        reference_cleanup(reference, 0);
        ASSERT_EQ(ours, reference) << trial;
    }
}

// A chain of 200001 nodes would cost a recursive walk one stack frame per node, which is why the
// reference functions are not used here.
TEST(Tree, DeepChainsDoNotExhaustTheStack) {
    Tree tree;
    TreeNode split;
    split.test = 0;
    std::uint64_t last = tree.add_node(0, true, split);
    for (int i = 0; i < 200000; ++i) {
        last = tree.add_node(last, true, split);
    }
    Tree copy = Tree::empty_tree(0);
    copy.update_subtree(0, tree, 0);
    EXPECT_EQ(copy.size(), tree.size());
    EXPECT_EQ(copy, tree);
    copy.cleanup_leaves(0);
    // Nothing changes: each inner node has a test, so its link is not cut, and a single child, so
    // there is no pair to merge.
    EXPECT_EQ(copy, tree);
}

}  // namespace
