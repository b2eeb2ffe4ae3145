// The decision tree every binary search produces: a flat vector of nodes
// addressed by position, root at 0, each child after its parent. Trees are
// copied by value. Operations re-fetch nodes by position, since appending
// moves the vector.
#pragma once

#include <cstdint>
#include <vector>

#include "quorra/tree/tree_node.hpp"

namespace quorra::tree {

struct Tree {
    std::vector<TreeNode> nodes;

    // A blank complete tree of the given depth, numbered in pre-order
    // (depth 0: the root alone).
    [[nodiscard]] static Tree empty_tree(std::uint64_t depth);

    // Appends a blank complete subtree of the given depth below parent.
    void build_tree_recurse(std::uint64_t parent, std::uint64_t depth);

    // Appends node as the left (is_left) or right child of parent and returns
    // its position. The first node becomes the root and is linked to nothing;
    // any later node's parent must already be in the tree.
    std::uint64_t add_node(std::uint64_t parent, bool is_left, TreeNode node);

    // Copies other's subtree at other_node into this tree at node, appending
    // missing children; links other lacks are kept with what they lead to.
    void update_subtree(std::uint64_t node, const Tree& other, std::uint64_t other_node);

    // Merges sibling leaves with exactly equal predictions below node,
    // bottom-up, so merges cascade.
    void cleanup_leaves(std::uint64_t node);

    [[nodiscard]] std::uint64_t size() const { return nodes.size(); }

    // The root's error; the largest double for a tree without nodes.
    [[nodiscard]] double root_error() const;

    friend bool operator==(const Tree&, const Tree&) = default;
};

}  // namespace quorra::tree
