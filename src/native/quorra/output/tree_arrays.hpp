// The exchange format of a fitted binary-feature tree: a dict of six new
// one-dimensional arrays ("children_left", "children_right", "feature" as
// int64; "threshold", "value", "error" as float64), one entry per node
// reachable from the root, in pre-order, root first. A split has threshold
// 0.5, so the value-0 branch goes left under `apply`'s "x <= threshold";
// a leaf has -1 links and feature, and a NaN threshold.
//
// The continuous-feature class writes the same six keys from its own trees
// through `tree_dict`, with int64 "value" and "error".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/binding/ref.hpp"
#include "quorra/tree/tree.hpp"

namespace native::quorra::output {

// The six columns while they grow, in key order, one entry per written node.
// `Number` is the type of "value" and "error": double or std::int64_t.
template <class Number>
struct TreeColumns {
    std::vector<std::int64_t> children_left;
    std::vector<std::int64_t> children_right;
    std::vector<std::int64_t> feature;
    std::vector<double> threshold;
    std::vector<Number> value;
    std::vector<Number> error;

    // Room for `nodes` entries in each column.
    void reserve(std::size_t nodes) {
        children_left.reserve(nodes);
        children_right.reserve(nodes);
        feature.reserve(nodes);
        threshold.reserve(nodes);
        value.reserve(nodes);
        error.reserve(nodes);
    }
};

// A new dict of the columns as new one-dimensional arrays, in key order.
// Instantiated for double and std::int64_t.
template <class Number>
binding::Ref tree_dict(const TreeColumns<Number>& columns);

// The dict of the tree (six empty arrays for a tree without nodes).
binding::Ref tree_arrays(const ::quorra::tree::Tree& tree);

// The docstring of the `tree_arrays` method of every search class.
inline constexpr const char* tree_arrays_doc =
    "tree_arrays($self)\n"
    "--\n"
    "\n"
    "The fitted tree as flat arrays; see `output::tree_arrays`.";

}  // namespace native::quorra::output
