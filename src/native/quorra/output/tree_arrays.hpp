// The exchange format of a fitted binary-feature tree: a dict of six new
// one-dimensional arrays ("children_left", "children_right", "feature" as
// int64; "threshold", "value", "error" as float64), one entry per node
// reachable from the root, in pre-order, root first. A split has threshold
// 0.5, so the value-0 branch goes left under `apply`'s "x <= threshold";
// a leaf has -1 links and feature, and a NaN threshold.
#pragma once

#include <cstdint>
#include <vector>

#include "native/binding/ref.hpp"
#include "quorra/tree/tree.hpp"

namespace native::quorra::output {

// The six columns while they grow, in key order.
struct TreeArrays {
    std::vector<std::int64_t> children_left;
    std::vector<std::int64_t> children_right;
    std::vector<std::int64_t> feature;
    std::vector<double> threshold;
    std::vector<double> value;
    std::vector<double> error;

    // Writes node i of the tree and, when it is a split (a test and two
    // non-zero links), its two subtrees; returns node i's output position.
    // A position past the node vector is written as a leaf without value and
    // with error +inf.
    std::uint64_t push_subtree(const ::quorra::tree::Tree& tree, std::uint64_t i);
};

// The dict of the tree (six empty arrays for a tree without nodes).
binding::Ref tree_arrays(const ::quorra::tree::Tree& tree);

// The docstring of the `tree_arrays` method of every search class.
inline constexpr const char* tree_arrays_doc =
    "tree_arrays($self)\n"
    "--\n"
    "\n"
    "The fitted tree as flat arrays; see `output::tree_arrays`.";

}  // namespace native::quorra::output
