// Trie lookups and insertions: one child-table probe per item past the
// prefix shared with the latest walk, none past the first node made.
#include "quorra/caching/trie/trie.hpp"

#include <cmath>

namespace quorra::caching::trie {

std::uint64_t Trie::push_node() {
    const std::uint64_t n = nodes_.size();
    platform::require(n <= ChildTable::max_node, "Cache node index out of range");
    nodes_.push_back(TrieNode{});
    return n;
}

std::uint64_t Trie::push_root() { return push_node(); }

void Trie::clear() {
    nodes_.clear();
    children_.clear();
    walk_items_.clear();
    walk_nodes_.clear();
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

std::uint64_t Trie::add_child(std::uint64_t parent, cover::Item item) {
    platform::require(parent < nodes_.size(), "Cache node index out of range");
    const std::uint64_t n = push_node();
    children_.insert(parent, item, n);
    return n;
}

std::size_t Trie::resume(std::span<const cover::Item> itemset) {
    if (walk_nodes_.empty()) {
        walk_nodes_.push_back(root_);
    }
    const std::size_t shared_limit = itemset.size() < walk_items_.size() ? itemset.size() : walk_items_.size();
    std::size_t depth = 0;
    while (depth < shared_limit && itemset[depth] == walk_items_[depth]) {
        ++depth;
    }
    walk_items_.resize(depth);
    walk_nodes_.resize(depth + 1);
    return depth;
}

InsertResult Trie::insert(std::span<const cover::Item> itemset) {
    if (nodes_.empty()) {
        // Only the very first node is linked to no parent; no chain yet.
        std::uint64_t current = root_;
        for (const cover::Item item : itemset) {
            const std::uint64_t n = push_node();
            if (n != 0) {
                children_.insert(current, item, n);
            }
            current = n;
        }
        return {InsertStatus::NotEvaluated, current};
    }
    const std::size_t start = resume(itemset);
    std::uint64_t current = walk_nodes_.back();
    bool created = false;
    for (std::size_t d = start; d < itemset.size(); ++d) {
        const cover::Item item = itemset[d];
        // A node made by this walk has no children yet: no lookup past it.
        std::uint64_t next = created ? 0 : children_.find(current, item);
        if (next == 0) {
            next = push_node();
            children_.insert(current, item, next);
            created = true;
        }
        current = next;
        walk_items_.push_back(item);
        walk_nodes_.push_back(current);
    }
    const bool evaluated = !created && std::isfinite(nodes_[current].data.leaf_error);
    return {evaluated ? InsertStatus::Evaluated : InsertStatus::NotEvaluated, current};
}

helpers::NodeData* Trie::update_node(helpers::NodeKey key) {
    if (const auto* by_index = std::get_if<helpers::NodeKey::Index>(&key.value)) {
        return by_index->index < nodes_.size() ? &nodes_[by_index->index].data : nullptr;
    }
    if (nodes_.empty()) {
        return nullptr;
    }
    const auto items = std::get<helpers::NodeKey::Itemset>(key.value).items;
    const std::size_t start = resume(items);
    std::uint64_t current = walk_nodes_.back();
    for (std::size_t d = start; d < items.size(); ++d) {
        const std::uint64_t next = children_.find(current, items[d]);
        if (next == 0) {
            return nullptr;
        }
        current = next;
        walk_items_.push_back(items[d]);
        walk_nodes_.push_back(current);
    }
    return &nodes_[current].data;
}

}  // namespace quorra::caching::trie
