// The tree that `apply` walks: its own copy of the four node arrays, read and
// checked in one pass with the interpreter lock held. Once `read_tree` has
// passed, every split points at children inside the tree and at a column
// inside the matrix, so the walk needs no bounds checks beyond its move
// budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace native::binding {
template <class T, int N>
class ArrayView;
}  // namespace native::binding

namespace native::tree {

inline constexpr std::int64_t leaf = -1;

// A node as the walk reads it: the child for "goes left" at index 1, the
// column as a byte offset into the row.
struct Step {
    std::int64_t child[2];  // [0] right, [1] left; a leaf: itself twice
    std::ptrdiff_t offset;  // feature * column stride; a leaf: 0
    double threshold;
};

struct Tree {
    std::vector<Step> steps;
    std::vector<std::uint8_t> is_leaf;  // a node is a leaf when its left child is -1
};

struct TreeError {
    enum class Kind { lengths, child_outside, feature_outside, cycle };
    Kind kind;
    std::size_t node = 0;        // the node that failed (cycle: one on the cycle)
    std::int64_t feature = 0;    // feature_outside: the feature tested
    std::size_t columns = 0;     // feature_outside: the columns of X
    std::string message() const;
};

using Links = binding::ArrayView<std::int64_t, 1>;
using Thresholds = binding::ArrayView<double, 1>;

// The walk's copy of the tree, for a matrix of `columns` columns `column_stride`
// bytes apart. The four arrays must have the same, non-zero length; then every
// split node, reachable or not, in node order: children in 1 .. n - 1, then
// feature in 0 .. columns - 1. Each element is read once and checked as read,
// so a thread that writes the arrays meanwhile cannot make the copy unsafe.
std::expected<Tree, TreeError> read_tree(const Links& left, const Links& right, const Links& feature,
                                         const Thresholds& threshold, std::size_t columns,
                                         std::ptrdiff_t column_stride);

}  // namespace native::tree
