// Pre-order writing with an explicit stack: a tree as deep as it has
// features must not be bounded by the native call stack. A split's entry is
// written first with placeholder links; each child fills its parent's link
// with its own position when it is written, left child before right.
#include "native/quorra/output/tree_arrays.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "native/binding/dict.hpp"
#include "native/binding/error.hpp"
#include "native/binding/numpy.hpp"

namespace native::quorra::output {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

using TreeArrays = TreeColumns<double>;

// The columns of the nodes reachable from the root, none without nodes: a
// node, and when it is a split (a test and two non-zero links) its two
// subtrees. A link past the node vector is written as a leaf without value
// and with error +inf.
TreeArrays columns_of(const ::quorra::tree::Tree& tree) {
    TreeArrays columns;
    if (tree.nodes.empty()) {
        return columns;
    }
    // Every node reached once: the tree's size, unless links go past it.
    columns.reserve(tree.nodes.size());
    struct Step {
        std::uint64_t node;
        std::size_t parent;
        bool is_left;
        bool has_parent;
    };
    std::vector<Step> stack{{0, 0, false, false}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const std::size_t p = columns.value.size();
        if (step.has_parent) {
            (step.is_left ? columns.children_left : columns.children_right)[step.parent] = static_cast<std::int64_t>(p);
        }
        columns.children_left.push_back(-1);
        columns.children_right.push_back(-1);
        if (step.node >= tree.nodes.size()) {
            columns.feature.push_back(-1);
            columns.threshold.push_back(nan);
            columns.value.push_back(nan);
            columns.error.push_back(infinity);
            continue;
        }
        const ::quorra::tree::TreeNode& node = tree.nodes[static_cast<std::size_t>(step.node)];
        columns.value.push_back(node.value.value_or(nan));
        columns.error.push_back(node.error);
        if (node.test.has_value() && node.left != 0 && node.right != 0) {
            columns.feature.push_back(static_cast<std::int64_t>(*node.test));
            columns.threshold.push_back(0.5);
            // Right pushed first so that the whole left subtree comes first.
            stack.push_back({node.right, p, false, true});
            stack.push_back({node.left, p, true, true});
        } else {
            columns.feature.push_back(-1);
            columns.threshold.push_back(nan);
        }
    }
    return columns;
}

template <class T>
void insert(PyObject* dict, const char* key, const std::vector<T>& column) {
    binding::set_item(dict, key, binding::array_from(std::span<const T>(column)));
}

}  // namespace

template <class Number>
binding::Ref tree_dict(const TreeColumns<Number>& columns) {
    binding::Ref dict = binding::new_dict();
    insert(dict.get(), "children_left", columns.children_left);
    insert(dict.get(), "children_right", columns.children_right);
    insert(dict.get(), "feature", columns.feature);
    insert(dict.get(), "threshold", columns.threshold);
    insert(dict.get(), "value", columns.value);
    insert(dict.get(), "error", columns.error);
    return dict;
}

template binding::Ref tree_dict(const TreeColumns<double>& columns);
template binding::Ref tree_dict(const TreeColumns<std::int64_t>& columns);

binding::Ref tree_arrays(const ::quorra::tree::Tree& tree) { return tree_dict(columns_of(tree)); }

}  // namespace native::quorra::output
