// Tree building, grafting, leaf merging and the root's error. The walks use
// explicit stacks (a tree may be as deep as the caller's depth limit) and
// follow a link only forward, since a child always sits after its parent.
#include "quorra/tree/tree.hpp"

#include <limits>
#include <utility>

#include "platform/invariant.hpp"

namespace quorra::tree {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

void require_forward(std::uint64_t parent, std::uint64_t child) {
    platform::require(child > parent, "Child node must follow its parent");
}

}  // namespace

Tree Tree::empty_tree(std::uint64_t depth) {
    Tree tree;
    tree.nodes.push_back(TreeNode{});
    tree.build_tree_recurse(0, depth);
    return tree;
}

void Tree::build_tree_recurse(std::uint64_t parent, std::uint64_t depth) {
    if (depth == 0) {
        if (parent < nodes.size()) {
            nodes[parent].left = 0;
            nodes[parent].right = 0;
        }
        return;
    }
    const std::uint64_t left = add_node(parent, true, TreeNode{});
    build_tree_recurse(left, depth - 1);
    const std::uint64_t right = add_node(parent, false, TreeNode{});
    build_tree_recurse(right, depth - 1);
}

std::uint64_t Tree::add_node(std::uint64_t parent, bool is_left, TreeNode node) {
    const std::uint64_t p = nodes.size();
    // A parent at or past the new position would link the node to itself
    // or to nothing yet, and later walks would not end.
    if (p != 0) {
        platform::require(parent < p, "Parent node must precede its child");
    }
    node.index = p;
    node.left = 0;
    node.right = 0;
    nodes.push_back(std::move(node));
    if (p != 0) {
        (is_left ? nodes[parent].left : nodes[parent].right) = p;
    }
    return p;
}

double Tree::root_error() const {
    return nodes.empty() ? std::numeric_limits<double>::max() : nodes.front().error;
}

void Tree::update_subtree(std::uint64_t node, const Tree& other, std::uint64_t other_node) {
    platform::require(node < nodes.size(), "Node index out of range");
    // A pending child of `parent` on one side, to copy from other's node
    // `source`. Right sides are pushed first so that a whole left subtree is
    // appended before its right sibling: new nodes come out in pre-order.
    struct Pending {
        std::uint64_t parent;
        std::uint64_t source;
        bool is_left;
    };
    std::vector<Pending> pending;

    auto copy = [&](std::uint64_t target, std::uint64_t source) {
        if (source >= other.nodes.size()) {
            TreeNode& t = nodes[target];
            t.test.reset();
            t.score.reset();
            t.value.reset();
            t.error = infinity;
            return;
        }
        // Read by value: other may be this very tree, whose storage moves.
        const TreeNode s = other.nodes[source];
        TreeNode& t = nodes[target];
        t.test = s.test;
        t.score = s.score;
        t.value = s.value;
        t.error = s.error;
        if (s.right != 0) {
            require_forward(source, s.right);
            pending.push_back({target, s.right, false});
        }
        if (s.left != 0) {
            require_forward(source, s.left);
            pending.push_back({target, s.left, true});
        }
    };

    copy(node, other_node);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        std::uint64_t child = next.is_left ? nodes[next.parent].left : nodes[next.parent].right;
        if (child == 0) {
            child = add_node(next.parent, next.is_left, TreeNode{});
        } else {
            require_forward(next.parent, child);
            platform::require(child < nodes.size(), "Node index out of range");
        }
        copy(child, next.source);
    }
}

void Tree::cleanup_leaves(std::uint64_t node) {
    struct Visit {
        std::uint64_t node;
        bool children_done;
    };
    std::vector<Visit> stack{{node, false}};
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const std::uint64_t n = visit.node;
        if (n >= nodes.size() || !nodes[n].has_children()) {
            continue;
        }
        if (!visit.children_done) {
            stack.push_back({n, true});
            if (nodes[n].right != 0) {
                require_forward(n, nodes[n].right);
                stack.push_back({nodes[n].right, false});
            }
            if (nodes[n].left != 0) {
                require_forward(n, nodes[n].left);
                stack.push_back({nodes[n].left, false});
            }
            continue;
        }
        TreeNode& current = nodes[n];
        if (!current.test && current.value) {
            current.left = 0;
            current.right = 0;
            continue;
        }
        const std::uint64_t l = current.left;
        const std::uint64_t r = current.right;
        if (l == 0 || r == 0 || l >= nodes.size() || r >= nodes.size()) {
            continue;
        }
        const TreeNode& a = nodes[l];
        const TreeNode& b = nodes[r];
        // Exact comparison: NaN never equals, and nearly equal predictions
        // are different leaves.
        if (!a.has_children() && !b.has_children() && a.value && b.value && *a.value == *b.value) {
            current.value = a.value;
            current.test.reset();
            current.left = 0;
            current.right = 0;
        }
    }
}

}  // namespace quorra::tree
