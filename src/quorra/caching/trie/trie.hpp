// The DL8.5 cache: one node per itemset met, nodes in one vector addressed
// by index, child links in one shared table. Nodes are only ever added
// while a search runs, so an index stays valid; references into the vector
// do not survive an insert.
//
// A depth-first search looks up itemsets that mostly share a prefix with
// the one before, and with millions of nodes every probe of the child table
// is a cache miss. So the trie keeps the node chain of its latest walk and
// starts the next walk at the deepest node the two itemsets share; the
// result is the walk from the root, since links never change once made.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorra/caching/caching.hpp"
#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/helpers/node_key.hpp"
#include "quorra/caching/trie/child_table.hpp"
#include "quorra/caching/trie/node_arena.hpp"
#include "quorra/cover/item.hpp"

namespace quorra::caching::trie {

// A node is its data; its index is its position and its item the key of
// its link, neither stored again.
struct TrieNode {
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
    [[nodiscard]] TrieNode& node(std::uint64_t i) { return nodes_[i]; }
    [[nodiscard]] const TrieNode& node(std::uint64_t i) const { return nodes_[i]; }
    // Bytes held by the nodes and by the child links (for measuring).
    [[nodiscard]] std::size_t node_bytes() const { return nodes_.reserved_bytes(); }
    [[nodiscard]] std::size_t link_bytes() const { return children_.reserved_bytes(); }

    // The child of node parent under item, if any.
    [[nodiscard]] std::optional<std::uint64_t> child(std::uint64_t parent, cover::Item item) const;
    // A hint that child(parent, item) is asked soon.
    void prefetch_child(std::uint64_t parent, cover::Item item) const { children_.prefetch(parent, item); }
    // Appends a fresh node linked under (parent, item), which must have no
    // child yet, and returns its index: what insert does for an item past
    // the deepest node found, for a caller that walked there itself.
    std::uint64_t add_child(std::uint64_t parent, cover::Item item);

private:
    std::uint64_t push_node();
    // Truncates the chain of the latest walk to its longest prefix on the
    // path of itemset and returns that prefix's length; the walk goes on
    // from walk_nodes_.back(). Needs the root in place.
    std::size_t resume(std::span<const cover::Item> itemset);

    NodeArena<TrieNode> nodes_;
    std::uint64_t root_ = 0;
    ChildTable children_;
    // The latest walk: walk_nodes_[d] is the node reached by the first d of
    // walk_items_ (walk_nodes_[0] the root). Valid until clear().
    std::vector<cover::Item> walk_items_;
    std::vector<std::uint64_t> walk_nodes_;
};

}  // namespace quorra::caching::trie
