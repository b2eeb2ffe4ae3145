// What the search knows about one cached node: its best tree so far, its
// bounds, and its value as a leaf. A new node knows nothing yet.
//
// A search of depth five caches millions of these, so the record is packed
// into 48 bytes: a row count fits in 32 bits (a cover holds fewer than 2^32
// rows) and a feature in 30, beside the two flags. The item that made the
// node is not kept: it is the key of the node's link in the trie.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/invariant.hpp"

namespace quorra::caching::helpers {

struct NodeData {
    // Feature of no split: the largest value the test field holds.
    static constexpr std::uint32_t no_test = (std::uint32_t{1} << 30) - 1;

    double error = std::numeric_limits<double>::infinity();
    // The bound under which the result is final; +infinity while it is not.
    double upper_bound = std::numeric_limits<double>::infinity();
    double lower_bound = 0.0;
    // +infinity until the node has been evaluated.
    double leaf_error = std::numeric_limits<double>::infinity();
    double leaf_prediction = 0.0;
    std::uint32_t support = 0;
    // Feature of the best split found (no_test while none); written through
    // set_test.
    std::uint32_t test : 30 = no_test;
    bool complete : 1 = false;
    // The node's error is its leaf error.
    bool is_leaf : 1 = false;

    void set_test(std::uint64_t feature) {
        platform::require(feature < no_test, "Feature index out of range");
        test = static_cast<std::uint32_t>(feature);
    }
};

static_assert(sizeof(NodeData) == 48);

}  // namespace quorra::caching::helpers
