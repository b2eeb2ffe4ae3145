// Trie lookups and insertions: one child-table probe per item.
#include "quorra/caching/trie/trie.hpp"

#include <cmath>

namespace quorra::caching::trie {

std::uint64_t Trie::push_node(cover::Item item) {
    const std::uint64_t n = nodes_.size();
    platform::require(n <= ChildTable::max_node, "Cache node index out of range");
    nodes_.push_back(TrieNode{n, helpers::NodeData(item)});
    return n;
}

std::uint64_t Trie::push_root() { return push_node(helpers::NodeData::no_item); }

void Trie::clear() {
    nodes_.clear();
    children_.clear();
}

std::optional<std::uint64_t> Trie::child(std::uint64_t parent, cover::Item item) const {
    if (parent >= nodes_.size()) {
        return std::nullopt;
    }
    const std::uint64_t found = children_.find(parent, item);
    if (found == 0) {
        return std::nullopt;
    }
    return found;
}

InsertResult Trie::insert(std::span<const cover::Item> itemset) {
    std::uint64_t current = root_;
    bool created = false;
    for (const cover::Item item : itemset) {
        if (const auto next = child(current, item)) {
            current = *next;
            continue;
        }
        const std::uint64_t n = push_node(item);
        created = true;
        if (n != 0) {
            children_.insert(current, item, n);
        }
        current = n;
    }
    const bool evaluated = !created && current < nodes_.size() && std::isfinite(nodes_[current].data.leaf_error);
    return {evaluated ? InsertStatus::Evaluated : InsertStatus::NotEvaluated, current};
}

helpers::NodeData* Trie::update_node(helpers::NodeKey key) {
    if (const auto* by_index = std::get_if<helpers::NodeKey::Index>(&key.value)) {
        return by_index->index < nodes_.size() ? &nodes_[by_index->index].data : nullptr;
    }
    std::uint64_t current = root_;
    for (const cover::Item item : std::get<helpers::NodeKey::Itemset>(key.value).items) {
        const auto next = child(current, item);
        if (!next) {
            return nullptr;
        }
        current = *next;
    }
    return current < nodes_.size() ? &nodes_[current].data : nullptr;
}

}  // namespace quorra::caching::trie
