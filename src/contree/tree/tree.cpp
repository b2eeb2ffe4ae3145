// Blank trees, grafting, leaf normalisation and validation. Every walk keeps
// its own stack and re-fetches nodes by position after an append.
#include "contree/tree/tree.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/invariant.hpp"

namespace contree::tree {

Tree Tree::empty_tree(std::uint64_t depth) {
    Tree tree;
    tree.nodes.push_back(TreeNode{});
    tree.build_tree_recurse(0, depth);
    return tree;
}

void Tree::build_tree_recurse(std::uint64_t node, std::uint64_t depth) {
    if (depth == 0) {
        if (node < nodes.size()) {
            nodes[node].left = 0;
            nodes[node].right = 0;
        }
        return;
    }
    const std::uint64_t left = append_child(node, true);
    build_tree_recurse(left, depth - 1);
    const std::uint64_t right = append_child(node, false);
    build_tree_recurse(right, depth - 1);
}

std::uint64_t Tree::append_child(std::uint64_t parent, bool is_left) {
    platform::require(parent < nodes.size(), "parent node outside the tree");
    const std::uint64_t position = nodes.size();
    TreeNode blank;
    blank.index = position;
    nodes.push_back(blank);
    (is_left ? nodes[parent].left : nodes[parent].right) = position;
    return position;
}

void Tree::update_subtree(std::uint64_t node, const Tree& other, std::uint64_t other_node) {
    platform::require(node < nodes.size(), "node outside the tree");
    // One side of `target` still to be matched to other's node `source`.
    // The right side is pushed before the left one is worked on, so a whole
    // left subtree is appended before its right sibling: pre-order.
    struct Pending {
        std::uint64_t target;
        std::uint64_t source;
        bool is_left;
    };
    std::vector<Pending> pending;

    // Copies the payload of `source` onto `target` and queues its sides. A
    // source outside `other` gives a blank payload and no children.
    auto match = [&](std::uint64_t target, std::uint64_t source) {
        std::uint64_t source_left = 0;
        std::uint64_t source_right = 0;
        if (source < other.nodes.size()) {
            // By value: `other` may be this tree, whose storage moves.
            const TreeNode s = other.nodes[source];
            nodes[target].copy_payload(s);
            source_left = s.left;
            source_right = s.right;
            // Links point forward; a backward one would never end this walk.
            platform::require((source_left == 0 || source_left > source) &&
                                  (source_right == 0 || source_right > source),
                              "a tree link points backward");
        } else {
            nodes[target].clear_payload();
        }
        if (source_right != 0) {
            pending.push_back({target, source_right, false});
        } else {
            nodes[target].right = 0;
        }
        if (source_left != 0) {
            pending.push_back({target, source_left, true});
        } else {
            nodes[target].left = 0;
        }
    };

    match(node, other_node);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        std::uint64_t child = next.is_left ? nodes[next.target].left : nodes[next.target].right;
        if (child == 0) {
            child = append_child(next.target, next.is_left);
        }
        platform::require(child > next.target && child < nodes.size(), "a tree link points outside the tree");
        match(child, next.source);
    }
}

void Tree::normalize_from(std::uint64_t node) {
    std::vector<std::uint64_t> pending{node};
    while (!pending.empty()) {
        const std::uint64_t current = pending.back();
        pending.pop_back();
        if (current >= nodes.size()) {
            continue;
        }
        TreeNode& n = nodes[current];
        if (!n.feature || *n.feature == std::numeric_limits<std::uint64_t>::max() || !n.has_children()) {
            n.feature.reset();
            n.threshold.reset();
            n.left = 0;
            n.right = 0;
            continue;
        }
        // Only forward links are followed, so a malformed tree cannot keep
        // the walk going; validation reports such a link.
        if (n.right != 0 && n.right > current) {
            pending.push_back(n.right);
        }
        if (n.left != 0 && n.left > current) {
            pending.push_back(n.left);
        }
    }
}

std::expected<void, TreeError> Tree::validate_from(std::uint64_t node, std::uint64_t depth) const {
    struct Visit {
        std::uint64_t node;
        std::uint64_t depth;
    };
    std::vector<Visit> pending{{node, depth}};
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        if (visit.depth > nodes.size()) {
            return std::unexpected(TreeError::invalid_node(visit.node, "the tree contains a cycle"));
        }
        if (visit.node >= nodes.size()) {
            return std::unexpected(TreeError::invalid_node(visit.node, "child index points outside the arena"));
        }
        const TreeNode& n = nodes[visit.node];
        if (!n.feature) {
            if (n.has_children()) {
                return std::unexpected(TreeError::invalid_node(visit.node, "a leaf must not have children"));
            }
            if (n.threshold) {
                return std::unexpected(
                    TreeError::invalid_node(visit.node, "a leaf must not carry a split threshold"));
            }
            if (!n.label) {
                return std::unexpected(TreeError::invalid_node(visit.node, "a leaf must carry a label"));
            }
            continue;
        }
        if (n.left == 0 || n.right == 0) {
            return std::unexpected(TreeError::invalid_node(visit.node, "an internal node must have two children"));
        }
        if (!n.threshold || !std::isfinite(*n.threshold)) {
            return std::unexpected(
                TreeError::invalid_node(visit.node, "an internal node must carry a finite split threshold"));
        }
        const std::uint64_t next = visit.depth == std::numeric_limits<std::uint64_t>::max() ? visit.depth
                                                                                             : visit.depth + 1;
        pending.push_back({n.right, next});
        pending.push_back({n.left, next});
    }
    return {};
}

}  // namespace contree::tree
