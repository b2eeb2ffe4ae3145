// The read-out of the best tree from the cache after every pass: node 0
// from the root's entry, then every branch in pre-order (a node, its whole
// value-0 subtree, then its value-1 subtree), each split with the sum of its
// children's errors.
#include <cmath>
#include <optional>

#include "quorra/algorithms/optimal/dl85/dl85.hpp"

namespace quorra::algorithms::optimal::dl85 {

namespace {

using caching::helpers::NodeData;

tree::TreeNode leaf_node(double prediction, double error) {
    tree::TreeNode node;
    node.value = prediction;
    node.error = error;
    return node;
}

std::optional<std::uint64_t> test_of(const NodeData& n) {
    if (n.test == NodeData::no_test) {
        return std::nullopt;
    }
    return n.test;
}

// A cached node as a tree node. A node stopped by the time limit or a rule
// returns the better of its recorded split and its leaf, and its parent
// counts that: so a node without a split, or whose leaf beats its split (an
// error function with a cost per leaf), is its leaf.
tree::TreeNode cached_node(const NodeData& n) {
    if (n.is_leaf) {
        return leaf_node(n.leaf_prediction, n.error);
    }
    if (n.test == NodeData::no_test || n.leaf_error < n.error) {
        return leaf_node(n.leaf_prediction, n.leaf_error);
    }
    tree::TreeNode node;
    node.test = n.test;
    node.error = n.error;
    return node;
}

}  // namespace

void DL85::read_out_tree() {
    tree::Tree result;
    if (!cache_->contains(cache_->root())) {
        tree_ = std::move(result);
        return;
    }
    const NodeData& root = data(cache_->root());
    if (!(root.error < max_error_)) {
        // No tree below the pass's bound. A root that the depth-2 solver or
        // a leaf-making rule answered without looking at the bound counts
        // the same when its error does not beat max_error.
        if (root.is_leaf && std::isinf(root.error)) {
            result.add_node(0, true, leaf_node(root.leaf_prediction, root.error));
        } else if (max_error_ > root.leaf_error) {
            result.add_node(0, true, leaf_node(root.leaf_prediction, root.leaf_error));
            tree_ = std::move(result);
            return;
        } else {
            tree::TreeNode node;
            node.test = std::isinf(root.error) ? test_of(root) : std::nullopt;
            result.add_node(0, true, node);
        }
    } else {
        result.add_node(0, true, cached_node(root));
    }
    if (result.nodes[0].test) {
        SearchPath path;
        build_tree_branches(*result.nodes[0].test, path, result, 0);
    }
    // A split's stored error is the total its node recorded when it chose the
    // split. A child that was cut then (its leaf error counted for it) may
    // since have found a better tree through another parent, which a parent
    // not searched again still does not know of: so a split reads out as the
    // sum of its children. Children come after their parent in pre-order.
    for (std::size_t i = result.nodes.size(); i-- > 0;) {
        tree::TreeNode& node = result.nodes[i];
        if (node.test && node.left != 0 && node.right != 0) {
            node.error = result.nodes[node.left].error + result.nodes[node.right].error;
        }
    }
    tree_ = std::move(result);
}

void DL85::build_tree_branches(std::uint64_t attribute, SearchPath& path, tree::Tree& tree, std::uint64_t parent) {
    if (attribute == NodeData::no_test) {
        return;
    }
    for (int v = 0; v < 2; ++v) {
        const cover::Item item = cover::make_item(attribute, v == 1);
        const bool pushed = path.push(item);
        if (const NodeData* found = cache_->update_node(caching::helpers::NodeKey::Itemset{path.items()})) {
            const tree::TreeNode node = cached_node(*found);
            const std::uint64_t position = tree.add_node(parent, v == 0, node);
            if (node.test) {
                build_tree_branches(*node.test, path, tree, position);
            }
        }
        if (pushed) {
            path.remove(item);
        }
    }
}

}  // namespace quorra::algorithms::optimal::dl85
