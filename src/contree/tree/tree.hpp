// The decision tree of the continuous core: a vector of nodes addressed by
// position, root at 0, every child after its parent. Operations re-fetch
// nodes by position, since appending moves the vector; the walks use explicit
// stacks, since a tree may be as deep as its rows allow.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "contree/tree/tree_error.hpp"
#include "contree/tree/tree_node.hpp"

namespace contree::tree {

struct Tree {
    std::vector<TreeNode> nodes;

    // The complete tree of blank nodes of that depth, in pre-order (depth 2:
    // root 0, left 1 with children 2 and 3, right 4 with children 5 and 6).
    [[nodiscard]] static Tree empty_tree(std::uint64_t depth);

    // Appends below `node` the blank subtrees that make it the root of a
    // complete tree of `depth` levels; depth 0 unlinks its children.
    void build_tree_recurse(std::uint64_t node, std::uint64_t depth);

    // Gives the subtree at `node` the shape and payloads of other's subtree at
    // `other_node`: missing nodes are appended in pre-order, surplus children
    // are unlinked (they stay in the arena, unreachable). `other` may be this
    // tree.
    void update_subtree(std::uint64_t node, const Tree& other, std::uint64_t other_node);

    // Turns into leaves the nodes of the subtree at `node` that have no
    // feature or no child. A node with one child keeps its split, for
    // validation to refuse.
    void normalize_from(std::uint64_t node);

    // The first invalid node met walking the subtree at `node` (left before
    // right), `depth` being node's depth in the walk; a walk deeper than the
    // arena is a cycle.
    [[nodiscard]] std::expected<void, TreeError> validate_from(std::uint64_t node, std::uint64_t depth) const;

    // Appends a blank node as the left (is_left) or right child of `parent`
    // and returns its position.
    std::uint64_t append_child(std::uint64_t parent, bool is_left);

    [[nodiscard]] std::uint64_t size() const { return nodes.size(); }
    [[nodiscard]] bool empty() const { return nodes.empty(); }

    friend bool operator==(const Tree&, const Tree&) = default;
};

}  // namespace contree::tree
