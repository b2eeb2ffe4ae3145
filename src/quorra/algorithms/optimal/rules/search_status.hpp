// The status a node search returns with its error, and a pass with the
// pass's error. The codes are fixed: callers compare them as numbers.
#pragma once

#include <cstdint>

namespace quorra::algorithms::optimal::rules {

enum class SearchStatus : std::uint8_t {
    Optimal = 0,          // complete result, reusable
    TimeLimit = 1,        // the hard time limit was reached
    Bound = 2,            // pruned by its bounds
    MaxDepth = 3,         // at the depth limit, made a leaf
    MinSupport = 4,       // too few rows, made a leaf
    NoSplit = 5,          // no valid split feature, made a leaf
    LeafOptimal = 6,      // already pure, made a leaf
    Depth2Solved = 7,     // solved by the depth-2 solver
    BudgetExhausted = 8,  // a relaxable rule cut below; the pass is not exhaustive
    Continue = 9,         // no rule stopped the node
};

}  // namespace quorra::algorithms::optimal::rules
