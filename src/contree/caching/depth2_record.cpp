// Reading a depth-2 tree into its record and expanding the record again. The
// expansion builds the tree the way the solver starts it (a blank complete
// tree, the side trees grafted at 1 and 4, then normalised). Only what is
// reachable from the root is recorded: the solver's later improvements can
// leave earlier parts in its vector, unreachable, and append new ones, which
// the expansion lays out afresh; the tree itself is the same.
#include "contree/caching/depth2_record.hpp"

#include <limits>

namespace contree::caching {

namespace {

using tree::Tree;
using tree::TreeNode;

constexpr std::uint64_t wide_none = std::numeric_limits<std::uint64_t>::max();

// The record's form of a label or error: "none" kept as none, any other value
// only below it.
std::optional<std::uint32_t> narrow(std::uint64_t value) {
    if (value == wide_none) {
        return Depth2Record::none;
    }
    if (value >= Depth2Record::none) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint64_t widen(std::uint32_t value) { return value == Depth2Record::none ? wide_none : value; }

bool is_plain_leaf(const TreeNode& n) { return !n.feature && !n.threshold && n.label && !n.has_children(); }

bool is_node(const Tree& t, std::uint64_t child) { return child != 0 && child < t.nodes.size(); }

// Side `side` of the record from the solver's side tree rooted at `at`.
bool read_side(const Tree& solved, std::uint64_t at, int side, Depth2Record& record) {
    if (!is_node(solved, at)) {
        return false;
    }
    const TreeNode& n = solved.nodes[at];
    if (!n.feature) {
        const auto label = narrow(*n.label);
        const auto error = narrow(n.error);
        if (!is_plain_leaf(n) || !label || !error) {
            return false;
        }
        record.leaf_label[2 * side] = *label;
        record.leaf_error[2 * side] = *error;
        return true;
    }
    const auto feature = narrow(*n.feature);
    if (!feature || *feature == Depth2Record::none || !n.threshold || n.label || !is_node(solved, n.left) ||
        !is_node(solved, n.right)) {
        return false;
    }
    record.feature[side] = *feature;
    record.threshold[side] = *n.threshold;
    std::uint64_t sum = 0;
    for (int part = 0; part < 2; ++part) {
        const TreeNode& leaf = solved.nodes[part == 0 ? n.left : n.right];
        if (!is_plain_leaf(leaf)) {
            return false;
        }
        const auto label = narrow(*leaf.label);
        const auto error = narrow(leaf.error);
        if (!label || !error || *error == Depth2Record::none) {
            return false;
        }
        record.leaf_label[2 * side + part] = *label;
        record.leaf_error[2 * side + part] = *error;
        sum += *error;
    }
    return sum == n.error;
}

std::uint64_t side_error(const Depth2Record& record, int side) {
    if (record.feature[side] == Depth2Record::none) {
        return widen(record.leaf_error[2 * side]);
    }
    return std::uint64_t{record.leaf_error[2 * side]} + record.leaf_error[2 * side + 1];
}

}  // namespace

std::optional<Depth2Record> Depth2Record::of(const Tree& solved) {
    if (solved.nodes.empty()) {
        return std::nullopt;
    }
    const TreeNode& root = solved.nodes[0];
    Depth2Record record;
    if (!root.feature) {
        if (root.threshold || root.has_children()) {
            return std::nullopt;
        }
        return record;
    }
    if (!root.threshold) {
        return std::nullopt;
    }
    if (!read_side(solved, root.left, 0, record) || !read_side(solved, root.right, 1, record)) {
        return std::nullopt;
    }
    if (side_error(record, 0) + side_error(record, 1) != root.error) {
        return std::nullopt;
    }
    return record;
}

Tree Depth2Record::expand(const Entry& root) const {
    Tree result = Tree::empty_tree(2);
    result.nodes[0].label = root.label;
    result.nodes[0].error = root.error;
    if (root.feature != Entry::none) {
        result.nodes[0].feature = root.feature;
        result.nodes[0].threshold = root.threshold;
        for (int side = 0; side < 2; ++side) {
            Tree part = Tree::empty_tree(1);
            TreeNode& top = part.nodes[0];
            top.error = side_error(*this, side);
            if (feature[side] == none) {
                top.label = widen(leaf_label[2 * side]);
                top.left = 0;
                top.right = 0;
            } else {
                top.feature = feature[side];
                top.threshold = threshold[side];
                for (int p = 0; p < 2; ++p) {
                    part.nodes[1 + p].label = widen(leaf_label[2 * side + p]);
                    part.nodes[1 + p].error = widen(leaf_error[2 * side + p]);
                }
            }
            result.update_subtree(side == 0 ? 1 : 4, part, 0);
        }
    }
    result.normalize_from(0);
    return result;
}

}  // namespace contree::caching
