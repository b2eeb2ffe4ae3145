// A node with a feature is written as a split only when both of its
// children are nodes of the vector. A validated tree has no other kind, but
// `apply` refuses a split whose child is 0 or past the arrays, and a tree
// that a fit returned must always be one it walks; writing such a node as a
// leaf costs one comparison per node.
#include "native/contree/output.hpp"

#include <cstdint>
#include <limits>

#include "native/binding/convert.hpp"
#include "native/binding/dict.hpp"
#include "native/quorra/output/tree_arrays.hpp"

namespace native::contree {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool is_node(const core::Tree& tree, std::uint64_t child) { return child != 0 && child < tree.nodes.size(); }

}  // namespace

binding::Ref tree_arrays(const core::Tree& tree) {
    quorra::output::TreeColumns<std::int64_t> columns;
    columns.reserve(tree.nodes.size());
    for (const core::TreeNode& node : tree.nodes) {
        if (node.feature.has_value() && is_node(tree, node.left) && is_node(tree, node.right)) {
            columns.children_left.push_back(static_cast<std::int64_t>(node.left));
            columns.children_right.push_back(static_cast<std::int64_t>(node.right));
            columns.feature.push_back(static_cast<std::int64_t>(*node.feature));
            columns.threshold.push_back(node.threshold.value_or(nan));
        } else {
            columns.children_left.push_back(-1);
            columns.children_right.push_back(-1);
            columns.feature.push_back(-1);
            columns.threshold.push_back(nan);
        }
        // The unsigned "none" of both reads -1 as a signed integer.
        columns.value.push_back(node.label.has_value() ? static_cast<std::int64_t>(*node.label) : -1);
        columns.error.push_back(static_cast<std::int64_t>(node.error));
    }
    return quorra::output::tree_dict(columns);
}

binding::Ref statistics(const core::Statistics& record) {
    binding::Ref dict = binding::new_dict();
    binding::set_item(dict.get(), "error", binding::to_python(record.error));
    binding::set_item(dict.get(), "duration", binding::to_python(record.duration));
    binding::set_item(dict.get(), "cache_size", binding::to_python(record.cache_size));
    binding::set_item(dict.get(), "cache_hits", binding::to_python(record.cache_hits));
    binding::set_item(dict.get(), "general_solver_calls", binding::to_python(record.general_solver_calls));
    binding::set_item(dict.get(), "specialized_solver_calls", binding::to_python(record.specialized_solver_calls));
    binding::set_item(dict.get(), "n_samples", binding::to_python(record.n_samples));
    binding::set_item(dict.get(), "n_features", binding::to_python(record.n_features));
    return dict;
}

}  // namespace native::contree
