// What RawConTree hands out after a fit: its tree as the six tree arrays
// and its statistics as a dict (its status is the core's own text).
//
// Unlike the binary-feature writers, entry i is node i of the tree's node
// vector (every node, in vector order, reachable or not), "value" and
// "error" are int64 (-1 where a node has no label or no known error), and
// a split carries its own threshold.
#pragma once

#include "native/binding/ref.hpp"
#include "native/contree/core.hpp"

namespace native::contree {

// The tree-array dict; six new arrays of the tree's node count.
binding::Ref tree_arrays(const core::Tree& tree);

// The statistics dict: "error", "duration", "cache_size", "cache_hits",
// "general_solver_calls", "specialized_solver_calls", "n_samples",
// "n_features", in that order; "duration" a float, the rest ints.
binding::Ref statistics(const core::Statistics& record);

}  // namespace native::contree
