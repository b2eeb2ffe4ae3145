// The short record of a node that the depth-2 write-back made. At depth five
// three nodes in four come from there: the subtrees of solved nodes, and the
// prefixes their itemsets pass through. Such a node holds one value as its
// error, leaf error and upper bound, a lower bound of 0 and a support of 0,
// and the search rarely touches it again; 24 bytes hold it instead of the
// 48 of a full record. When the search does take it in hand, it moves to a
// full record (`forward`), made from this one exactly.
#pragma once

#include <cstdint>
#include <limits>

#include "quorra/caching/helpers/node_data.hpp"

namespace quorra::caching::trie {

struct FinalNode {
    static constexpr std::uint32_t no_forward = std::numeric_limits<std::uint32_t>::max();

    // Error, leaf error and upper bound; +infinity for a node never written
    // (a prefix that the write-back passed through).
    double value = std::numeric_limits<double>::infinity();
    double leaf_prediction = 0.0;
    std::uint32_t test : 30 = helpers::NodeData::no_test;
    bool complete : 1 = false;
    bool is_leaf : 1 = false;
    // The full record that replaced this one, or no_forward.
    std::uint32_t forward = no_forward;

    [[nodiscard]] helpers::NodeData expanded() const {
        helpers::NodeData data;
        data.error = value;
        data.upper_bound = value;
        data.leaf_error = value;
        data.leaf_prediction = leaf_prediction;
        data.test = test;
        data.complete = complete;
        data.is_leaf = is_leaf;
        return data;
    }
};

static_assert(sizeof(FinalNode) == 24);

}  // namespace quorra::caching::trie
