// What the search knows about one cached node: its best tree so far, its
// bounds, and its value as a leaf. A new node knows nothing yet.
#pragma once

#include <cstdint>
#include <limits>

#include "quorra/cover/item.hpp"

namespace quorra::caching::helpers {

struct NodeData {
    static constexpr std::uint64_t no_item = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint64_t no_test = std::numeric_limits<std::uint64_t>::max();

    // The last item of the node's itemset (no_item for the root).
    cover::Item item = no_item;
    // Feature of the best split found (no_test while none).
    std::uint64_t test = no_test;
    double error = std::numeric_limits<double>::infinity();
    // The bound under which the result is final; +infinity while it is not.
    double upper_bound = std::numeric_limits<double>::infinity();
    double lower_bound = 0.0;
    std::uint64_t support = 0;
    // +infinity until the node has been evaluated.
    double leaf_error = std::numeric_limits<double>::infinity();
    double leaf_prediction = 0.0;
    bool complete = false;
    // The node's error is its leaf error.
    bool is_leaf = false;

    NodeData() = default;
    explicit NodeData(cover::Item created_by) : item(created_by) {}
};

}  // namespace quorra::caching::helpers
