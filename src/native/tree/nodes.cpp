// The one pass over the tree arrays given to `apply`: the copy the walk
// reads, its checks, and their messages.
#include "native/tree/nodes.hpp"

#include "native/binding/numpy.hpp"
#include "native/binding/text.hpp"

namespace native::tree {

// Copies the caller's four arrays into compact steps, checking each node as it is copied, and
// words the failures. The copy stops at the first bad node and returns an error holding just the
// numbers its message needs. Links are checked one by one, so a cycle passes here and is left for
// the walk to report.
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

std::expected<Tree, TreeError> read_tree(const Links& left, const Links& right, const Links& feature,
                                         const Thresholds& threshold, std::size_t columns,
                                         std::ptrdiff_t column_stride) {
    const Py_ssize_t n = left.size();
    // Equal lengths also make every index below n valid in all four arrays.
    if (n == 0 || right.size() != n || feature.size() != n || threshold.size() != n) {
        return std::unexpected(TreeError{TreeError::Kind::lengths});
    }
    // A child is never 0, so no split can point back at the root.
    auto inside = [n](std::int64_t child) { return child >= 1 && child < n; };
    Tree tree;
    tree.steps.resize(static_cast<std::size_t>(n));
    tree.is_leaf.resize(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const std::int64_t to_left = left[i];
        if (to_left == leaf) {
            // Both links lead back to the leaf, so a further move stays put whatever the
            // comparison gives. Its right link, feature and threshold are not read.
            tree.steps[at] = {{i, i}, 0, 0.0};
            tree.is_leaf[at] = 1;
            continue;
        }
        const std::int64_t to_right = right[i];
        if (!inside(to_left) || !inside(to_right)) {
            return std::unexpected(TreeError{TreeError::Kind::child_outside, at});
        }
        const std::int64_t tested = feature[i];
        if (tested < 0 || static_cast<std::uint64_t>(tested) >= columns) {
            return std::unexpected(TreeError{TreeError::Kind::feature_outside, at, tested, columns});
        }
        // Right comes first so that a true "x <= threshold" can serve as index 1, the left child.
        // Feature 3 with a column stride of 8 gives offset 24.
        tree.steps[at] = {{to_right, to_left}, static_cast<std::ptrdiff_t>(tested) * column_stride, threshold[i]};
    }
    return tree;
}

}  // namespace native::tree
