// The DL8.5 cache: one node per itemset met, nodes in one vector addressed
// by index, child links in one shared table. Nodes are only ever added
// while a search runs, so an index stays valid; references into the vector
// do not survive an insert.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorra/caching/caching.hpp"
#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/helpers/node_key.hpp"
#include "quorra/caching/trie/child_table.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::caching::trie {

struct TrieNode {
    std::uint64_t index;
    helpers::NodeData data;
};

class Trie final : public Caching {
public:
    // No node yet; a search clears the trie and pushes the root first.
    Trie() = default;

    InsertResult insert(std::span<const cover::Item> itemset) override;
    helpers::NodeData* update_node(helpers::NodeKey key) override;

    // Drops every node and link.
    void clear();
    // Appends a fresh node linked to no parent (the root when the trie is
    // empty) and returns its index.
    std::uint64_t push_root();

    [[nodiscard]] std::uint64_t root() const { return root_; }
    [[nodiscard]] std::uint64_t size() const { return nodes_.size(); }
    [[nodiscard]] TrieNode& node(std::uint64_t i) { return nodes_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] const TrieNode& node(std::uint64_t i) const { return nodes_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] std::span<const TrieNode> nodes() const { return nodes_; }

    // The child of node parent under item, if any.
    [[nodiscard]] std::optional<std::uint64_t> child(std::uint64_t parent, cover::Item item) const;

private:
    std::uint64_t push_node(cover::Item item);

    std::vector<TrieNode> nodes_;
    std::uint64_t root_ = 0;
    ChildTable children_;
};

}  // namespace quorra::caching::trie
