// The cache interface of the DL8.5 search: nodes found by itemset, created
// on first sight, and their data reachable by itemset or index.
#pragma once

#include <cstdint>
#include <span>

#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/helpers/node_key.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::caching {

enum class InsertStatus : std::uint64_t {
    // The call created a node, or the node has not been evaluated yet.
    NotEvaluated = 1,
    // The node existed and its leaf error is finite.
    Evaluated = 2,
};

struct InsertResult {
    InsertStatus status;
    std::uint64_t index;
};

class Caching {
public:
    virtual ~Caching() = default;

    // The node of the itemset (items ascending), creating every missing
    // node on the way.
    virtual InsertResult insert(std::span<const cover::Item> itemset) = 0;

    // The node's data, or nullptr when there is no such node. The pointer is
    // invalidated by the next insert.
    virtual helpers::NodeData* update_node(helpers::NodeKey key) = 0;

protected:
    Caching() = default;
    Caching(const Caching&) = default;
    Caching& operator=(const Caching&) = default;
    Caching(Caching&&) = default;
    Caching& operator=(Caching&&) = default;
};

}  // namespace quorra::caching
