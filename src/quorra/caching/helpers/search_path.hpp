// The items of the node a search is at, kept ascending so that they are the
// node's cache key as they stand. Paths are short (one item per level), so
// a sorted vector beats any tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "quorra/cover/item.hpp"

namespace quorra::caching::helpers {

class SearchPath {
public:
    // Adds item; false when it was already there (the path is unchanged and
    // the caller must not remove it on the way back).
    bool push(cover::Item item) {
        const auto at = std::lower_bound(items_.begin(), items_.end(), item);
        if (at != items_.end() && *at == item) {
            return false;
        }
        items_.insert(at, item);
        return true;
    }

    // Removes item; false when it was not there.
    bool remove(cover::Item item) {
        const auto at = std::lower_bound(items_.begin(), items_.end(), item);
        if (at == items_.end() || *at != item) {
            return false;
        }
        items_.erase(at);
        return true;
    }

    [[nodiscard]] bool contains(cover::Item item) const { return std::binary_search(items_.begin(), items_.end(), item); }

    // The itemset key of the current node.
    [[nodiscard]] std::span<const cover::Item> items() const { return items_; }
    [[nodiscard]] auto begin() const { return items_.begin(); }
    [[nodiscard]] auto end() const { return items_.end(); }
    [[nodiscard]] std::size_t size() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }

private:
    std::vector<cover::Item> items_;
};

}  // namespace quorra::caching::helpers
