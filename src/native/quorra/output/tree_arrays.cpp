// Pre-order writing with an explicit stack: a tree as deep as it has
// features must not be bounded by the native call stack. A split's entry is
// written first with placeholder links; each child fills its parent's link
// with its own position when it is written, left child before right.
#include "native/quorra/output/tree_arrays.hpp"

#include <limits>
#include <span>

#include "native/binding/error.hpp"
#include "native/binding/numpy.hpp"

namespace native::quorra::output {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

template <class T>
void insert(PyObject* dict, const char* key, const std::vector<T>& column) {
    binding::Ref array = binding::array_from(std::span<const T>(column));
    binding::check(PyDict_SetItemString(dict, key, array.get()));
}

}  // namespace

std::uint64_t TreeArrays::push_subtree(const ::quorra::tree::Tree& tree, std::uint64_t i) {
    const std::uint64_t first = value.size();
    struct Step {
        std::uint64_t node;
        std::size_t parent;
        bool is_left;
        bool has_parent;
    };
    std::vector<Step> stack{{i, 0, false, false}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const std::size_t p = value.size();
        if (step.has_parent) {
            (step.is_left ? children_left : children_right)[step.parent] = static_cast<std::int64_t>(p);
        }
        children_left.push_back(-1);
        children_right.push_back(-1);
        if (step.node >= tree.nodes.size()) {
            feature.push_back(-1);
            threshold.push_back(nan);
            value.push_back(nan);
            error.push_back(infinity);
            continue;
        }
        const ::quorra::tree::TreeNode& node = tree.nodes[static_cast<std::size_t>(step.node)];
        value.push_back(node.value.value_or(nan));
        error.push_back(node.error);
        if (node.test.has_value() && node.left != 0 && node.right != 0) {
            feature.push_back(static_cast<std::int64_t>(*node.test));
            threshold.push_back(0.5);
            // Right pushed first so that the whole left subtree comes first.
            stack.push_back({node.right, p, false, true});
            stack.push_back({node.left, p, true, true});
        } else {
            feature.push_back(-1);
            threshold.push_back(nan);
        }
    }
    return first;
}

binding::Ref tree_arrays(const ::quorra::tree::Tree& tree) {
    TreeArrays columns;
    if (!tree.nodes.empty()) {
        columns.push_subtree(tree, 0);
    }
    binding::Ref dict = binding::Ref::checked(PyDict_New());
    insert(dict.get(), "children_left", columns.children_left);
    insert(dict.get(), "children_right", columns.children_right);
    insert(dict.get(), "feature", columns.feature);
    insert(dict.get(), "threshold", columns.threshold);
    insert(dict.get(), "value", columns.value);
    insert(dict.get(), "error", columns.error);
    return dict;
}

}  // namespace native::quorra::output
