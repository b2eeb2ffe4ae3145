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
//
// Nodes made by the depth-2 write-back (insert_final) get a short record of
// their own (final_node.hpp) and an index with final_bit set; node() and
// update_node() hand out a full record for any node, moving a short one to
// a full record on first use, while the write-back's own writes
// (set_final_leaf, set_final_split) and the status reads leave it short
// (a write that the short record cannot hold exactly moves it too).
//
// Nodes the search makes at the depth limit (add_leaf) get a compact record
// (leaf_node.hpp) and an index with leaf_bit set, read and moved as the
// short ones are; the search writes its node rules' results through
// leaf_record() and reads every record through read(), which move nothing.
//
// The prefixes that the write-back passes through to reach its nodes (one
// node in seven at depth five) are blank, and nearly all stay so: they get
// an index with blank_bit set too and no record at all. The few that are
// written or taken in hand later get a record then, found through a map.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "quorra/caching/caching.hpp"
#include "quorra/caching/helpers/node_data.hpp"
#include "quorra/caching/helpers/node_key.hpp"
#include "quorra/caching/trie/child_table.hpp"
#include "quorra/caching/trie/final_node.hpp"
#include "quorra/caching/trie/leaf_node.hpp"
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
    // As insert, with every node it makes a short one: for the depth-2
    // write-back, which then writes it through set_final_leaf or
    // set_final_split.
    InsertResult insert_final(std::span<const cover::Item> itemset);

    // The write-back's writes: error, leaf error and upper bound := error,
    // complete; a leaf with its prediction, or a split with its test.
    void set_final_leaf(std::uint64_t i, double error, double prediction);
    void set_final_split(std::uint64_t i, double error, std::uint64_t test);

    // Drops every node and link.
    void clear();
    // Appends a fresh node linked to no parent (the root when the trie is
    // empty) and returns its index.
    std::uint64_t push_root();

    // Indices of short records have this bit set, those of blank prefixes
    // this one and blank_bit, those of compact leaves only leaf_bit.
    static constexpr std::uint64_t final_bit = std::uint64_t{1} << 31;
    static constexpr std::uint64_t blank_bit = std::uint64_t{1} << 30;
    static constexpr std::uint64_t leaf_bit = blank_bit;

    [[nodiscard]] std::uint64_t root() const { return root_; }
    // The number of nodes, of every kind.
    [[nodiscard]] std::uint64_t size() const {
        return nodes_.size() - moved_ + finals_.size() + leaves_.size() + blanks_ - filled_.size();
    }
    // Whether i is the index of a node.
    [[nodiscard]] bool contains(std::uint64_t i) const {
        if ((i & final_bit) == 0) {
            return is_compact(i) ? (i ^ leaf_bit) < leaves_.size() : i < nodes_.size();
        }
        return is_blank(i) ? (i ^ final_bit ^ blank_bit) < blanks_ : (i ^ final_bit) < finals_.size();
    }
    // The node's full record (a short one is moved to a full one first).
    [[nodiscard]] TrieNode& node(std::uint64_t i);
    // A node's leaf error, read without moving anything.
    [[nodiscard]] double leaf_error(std::uint64_t i) const;
    // A copy of the node's record, of any kind, read without moving anything.
    [[nodiscard]] helpers::NodeData read(std::uint64_t i) const;
    // The compact record of node i, or nullptr when it has none (any more).
    [[nodiscard]] LeafNode* leaf_record(std::uint64_t i) {
        if (!is_compact(i) || leaves_[i ^ leaf_bit].moved()) {
            return nullptr;
        }
        return &leaves_[i ^ leaf_bit];
    }
    // A hint that node i's record is read soon.
    void prefetch_record(std::uint64_t i) const {
        if ((i & final_bit) == 0) {
            __builtin_prefetch(is_compact(i) ? static_cast<const void*>(&leaves_[i ^ leaf_bit])
                                             : static_cast<const void*>(&nodes_[i]));
        }
    }
    // Bytes held by the nodes and by the child links (for measuring).
    [[nodiscard]] std::size_t node_bytes() const {
        // A map entry: the two numbers, a list link and a bucket, roughly.
        return nodes_.reserved_bytes() + finals_.reserved_bytes() + leaves_.reserved_bytes() + filled_.size() * 32;
    }
    [[nodiscard]] std::size_t link_bytes() const { return children_.reserved_bytes(); }

    // The child of node parent under item, if any.
    [[nodiscard]] std::optional<std::uint64_t> child(std::uint64_t parent, cover::Item item) const;
    // A hint that child(parent, item) is asked soon.
    void prefetch_child(std::uint64_t parent, cover::Item item) const { children_.prefetch(parent, item); }
    // Appends a fresh node linked under (parent, item), which must have no
    // child yet, and returns its index: what insert does for an item past
    // the deepest node found, for a caller that walked there itself.
    std::uint64_t add_child(std::uint64_t parent, cover::Item item);
    // As add_child, with a compact record for the new node.
    std::uint64_t add_leaf(std::uint64_t parent, cover::Item item);

private:
    // A fresh record in records, and its index with the kind's bits.
    template <class Node>
    std::uint64_t push_record(NodeArena<Node>& records, std::uint64_t kind);
    std::uint64_t push_node();
    std::uint64_t push_final();
    std::uint64_t push_blank();
    std::uint64_t push_leaf();
    [[nodiscard]] static bool is_compact(std::uint64_t i) { return (i & (final_bit | leaf_bit)) == leaf_bit; }
    [[nodiscard]] static bool is_blank(std::uint64_t i) {
        return (i & (final_bit | blank_bit)) == (final_bit | blank_bit);
    }
    // The record that blank prefix i got, or unfilled.
    static constexpr std::uint64_t unfilled = ~std::uint64_t{0};
    [[nodiscard]] std::uint64_t filled(std::uint64_t i) const;
    // Gives blank prefix i the record, and returns it.
    std::uint64_t fill(std::uint64_t i, std::uint64_t record);
    // The full record of a short or compact one, made on first use.
    template <class Record>
    TrieNode& moved_to_full(Record& record);
    // The short record of node i, or nullptr when it has a full one.
    FinalNode* short_record(std::uint64_t i);
    // Node i's full record with the write-back's common writes done.
    helpers::NodeData& final_full_record(std::uint64_t i, double error);
    InsertResult insert_as(std::span<const cover::Item> itemset, bool final);
    // Truncates the chain of the latest walk to its longest prefix on the
    // path of itemset and returns that prefix's length; the walk goes on
    // from walk_nodes_.back(). Needs the root in place.
    std::size_t resume(std::span<const cover::Item> itemset);

    NodeArena<TrieNode> nodes_;
    NodeArena<FinalNode> finals_;
    NodeArena<LeafNode> leaves_;
    // Full records that replaced short or compact ones: counted among
    // finals_ or leaves_.
    std::uint64_t moved_ = 0;
    // Blank prefixes made, and the records of those that got one (by their
    // number; those records are counted among the blanks).
    std::uint64_t blanks_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> filled_;
    std::uint64_t root_ = 0;
    ChildTable children_;
    // The latest walk: walk_nodes_[d] is the node reached by the first d of
    // walk_items_ (walk_nodes_[0] the root). Valid until clear().
    std::vector<cover::Item> walk_items_;
    std::vector<std::uint64_t> walk_nodes_;
};

}  // namespace quorra::caching::trie
