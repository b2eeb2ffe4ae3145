// The values a rule may read about the node (or the candidate) the search
// is at. The search fills it; rules only read it.
#pragma once

#include <cstdint>

namespace quorra::algorithms::optimal::rules {

struct NodeContext {
    std::uint64_t depth = 0;         // root 0
    double ub = 0.0;                 // upper bound the subtree must beat
    double lb = 0.0;                 // lower bound of the node
    double node_upper_bound = 0.0;   // stored upper bound (+infinity: not final)
    std::uint64_t item = 0;          // the item that led to the node
    std::uint64_t support = 0;       // number of rows
    std::uint64_t rank = 0;          // candidate position in the node's order
    std::uint64_t discrepancy = 0;   // sum of candidate ranks along the path
    double gain_gap = 0.0;           // accumulated heuristic score gap of the path
    double node_error = 0.0;         // best known error (+infinity: none)
    double leaf_error = 0.0;         // the node's error as a leaf
};

}  // namespace quorra::algorithms::optimal::rules
