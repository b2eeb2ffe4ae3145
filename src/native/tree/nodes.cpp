// Checks of the tree arrays given to `apply`, and their messages.
#include "native/tree/nodes.hpp"

#include "native/binding/text.hpp"

namespace native::tree {

std::string TreeError::message() const {
    switch (kind) {
        case Kind::lengths:
            return "the tree arrays must all have the same, non-zero length";
        case Kind::child_outside:
            return binding::text("node ", node, " has a child outside the tree");
        case Kind::feature_outside:
            return binding::text("node ", node, " tests feature ", feature, ", but X has ", columns, " columns");
        case Kind::cycle:
            return binding::text("the tree has a cycle through node ", node);
    }
    return {};
}

std::expected<void, TreeError> check_nodes(std::span<const Node> nodes, std::size_t columns) {
    const auto n = static_cast<std::int64_t>(nodes.size());
    if (n == 0) {
        return std::unexpected(TreeError{TreeError::Kind::lengths});
    }
    // A child is never 0, so no split can point back at the root.
    auto inside = [n](std::int64_t child) { return child >= 1 && child < n; };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        if (node.left == leaf) {
            continue;
        }
        if (!inside(node.left) || !inside(node.right)) {
            return std::unexpected(TreeError{TreeError::Kind::child_outside, i});
        }
        if (node.feature < 0 || static_cast<std::uint64_t>(node.feature) >= columns) {
            return std::unexpected(TreeError{TreeError::Kind::feature_outside, i, node.feature, columns});
        }
    }
    return {};
}

}  // namespace native::tree
