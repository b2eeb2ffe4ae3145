// The exchange format of a fitted binary-feature tree: a dict of six new
// one-dimensional arrays ("children_left", "children_right", "feature" as
// int64; "threshold", "value", "error" as float64), one entry per node
// reachable from the root, in pre-order, root first. A split has threshold
// 0.5, so the value-0 branch goes left under `apply`'s "x <= threshold";
// a leaf has -1 links and feature, and a NaN threshold.
#pragma once

#include "native/binding/ref.hpp"
#include "quorra/tree/tree.hpp"

namespace native::quorra::output {

// The dict of the tree (six empty arrays for a tree without nodes).
binding::Ref tree_arrays(const ::quorra::tree::Tree& tree);

// The docstring of the `tree_arrays` method of every search class.
inline constexpr const char* tree_arrays_doc =
    "tree_arrays($self)\n"
    "--\n"
    "\n"
    "The fitted tree as flat arrays; see `output::tree_arrays`.";

}  // namespace native::quorra::output
