// The assembly of the result tree. The walk keeps its own stack: a search
// may go as deep as its rows allow. Depth-2 subtrees are expanded from their
// records only here, for the nodes of the result.
#include "contree/algorithms/shared/solution_tree.hpp"

#include <cmath>
#include <vector>

#include "platform/invariant.hpp"

namespace contree::algorithms::shared {

namespace {

using caching::Entry;
using tree::Tree;
using tree::TreeNode;

// The node an entry stands for: its split only when it has a feature and a
// finite threshold.
TreeNode node_of(const Entry& e) {
    TreeNode node;
    if (e.feature != Entry::none && std::isfinite(e.threshold)) {
        node.feature = e.feature;
        node.threshold = e.threshold;
    }
    node.label = e.label;
    node.error = e.error;
    return node;
}

}  // namespace

void expand_children(const caching::Cache& cache, Tree& tree, std::uint64_t node, std::uint64_t entry) {
    // A child of tree node `parent` still to be read from cache entry `child`.
    // The right one is pushed first, so a left child's whole subtree is
    // appended before its right sibling: pre-order.
    struct Pending {
        std::uint64_t parent;
        std::uint64_t child;
        bool is_left;
    };
    std::vector<Pending> pending;
    auto push_children = [&](std::uint64_t parent, std::uint64_t index) {
        const Entry& e = cache.entry(index);
        if (e.right != 0 && e.right < cache.arena.size()) {
            pending.push_back({parent, e.right, false});
        }
        if (e.left != 0 && e.left < cache.arena.size()) {
            pending.push_back({parent, e.left, true});
        }
    };
    push_children(node, entry);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const Entry& c = cache.arena[next.child];
        if (c.tree) {
            if (*c.tree >= cache.subtrees.size()) {
                continue;
            }
            // Payload and shape of the stored subtree, expanded from its
            // record.
            tree.update_subtree(tree.append_child(next.parent, next.is_left), cache.subtrees[*c.tree].expand(c), 0);
            continue;
        }
        const std::uint64_t position = tree.append_child(next.parent, next.is_left);
        TreeNode made = node_of(c);
        made.index = position;
        tree.nodes[position] = made;
        if (!c.trivial) {
            push_children(position, next.child);
        }
    }
}

Tree build_solution_tree(const caching::Cache& cache) {
    Tree tree;
    if (cache.root >= cache.arena.size()) {
        return tree;
    }
    const Entry& root = cache.arena[cache.root];
    if (root.tree) {
        if (*root.tree < cache.subtrees.size()) {
            tree = cache.subtrees[*root.tree].expand(root);
            tree.normalize_from(0);
        }
        return tree;
    }
    tree.nodes.push_back(node_of(root));
    expand_children(cache, tree, 0, cache.root);
    tree.normalize_from(0);
    return tree;
}

}  // namespace contree::algorithms::shared
