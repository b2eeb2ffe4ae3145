// How update_node finds a cached node: by its itemset (items ascending) or
// by its index.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "quorra/cover/item.hpp"

namespace quorra::caching::helpers {

struct NodeKey {
    struct Itemset {
        std::span<const cover::Item> items;
    };
    struct Index {
        std::uint64_t index;
    };

    NodeKey(Itemset key) : value(key) {}
    NodeKey(Index key) : value(key) {}

    std::variant<Itemset, Index> value;
};

}  // namespace quorra::caching::helpers
