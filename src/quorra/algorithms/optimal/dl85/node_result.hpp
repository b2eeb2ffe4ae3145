// What one call of the DL8.5 node search hands back to its caller.
#pragma once

#include "quorra/algorithms/optimal/rules/search_status.hpp"

namespace quorra::algorithms::optimal::dl85 {

struct NodeResult {
    // The node's best error, or the value a stop returns.
    double error;
    rules::SearchStatus status;
    // False when the hard time limit or a node rule stopped the node before
    // the cover was restricted to it (a cache hit then still needs its
    // branch), true on every other return.
    bool branched;
};

}  // namespace quorra::algorithms::optimal::dl85
