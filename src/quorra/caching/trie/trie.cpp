// Trie lookups and insertions: one child-table probe per item past the
// prefix shared with the latest walk, none past the first node made.
#include "quorra/caching/trie/trie.hpp"

#include <cmath>
#include <limits>
#include <new>

namespace quorra::caching::trie {

template <class Node>
std::uint64_t Trie::push_record(NodeArena<Node>& records, std::uint64_t kind) {
    const std::uint64_t n = records.size();
    // A kind of record that has used up its 30-bit numbering is out of room
    // like any allocation: the fit fails with MemoryError and the object can
    // fit again.
    if (n >= blank_bit) {
        throw std::bad_alloc();
    }
    records.push_back(Node{});
    return n | kind;
}

std::uint64_t Trie::push_node() { return push_record(nodes_, 0); }

std::uint64_t Trie::push_leaf() { return push_record(leaves_, leaf_bit); }

std::uint64_t Trie::push_final() { return push_record(finals_, final_bit); }

std::uint64_t Trie::push_blank() {
    const std::uint64_t n = blanks_;
    if (n >= blank_bit) {
        throw std::bad_alloc();
    }
    ++blanks_;
    return n | final_bit | blank_bit;
}

std::uint64_t Trie::filled(std::uint64_t i) const {
    const auto found = filled_.find(static_cast<std::uint32_t>(i & (blank_bit - 1)));
    return found == filled_.end() ? unfilled : found->second;
}

std::uint64_t Trie::fill(std::uint64_t i, std::uint64_t record) {
    filled_.emplace(static_cast<std::uint32_t>(i & (blank_bit - 1)), static_cast<std::uint32_t>(record));
    return record;
}

std::uint64_t Trie::push_root() { return push_node(); }

void Trie::clear() {
    nodes_.clear();
    finals_.clear();
    leaves_.clear();
    moved_ = 0;
    blanks_ = 0;
    filled_ = {};
    children_.clear();
    walk_items_.clear();
    walk_nodes_.clear();
}

TrieNode& Trie::node(std::uint64_t i) {
    if ((i & final_bit) == 0) {
        if (!is_compact(i)) {
            return nodes_[i];
        }
        return moved_to_full(leaves_[i ^ leaf_bit]);
    }
    if (is_blank(i)) {
        // Taken in hand: a record of its own from now on, found through the map.
        const std::uint64_t record = filled(i);
        if (record == unfilled) {
            return nodes_[fill(i, push_node())];
        }
        return node(record);
    }
    return moved_to_full(finals_[i ^ final_bit]);
}

template <class Record>
TrieNode& Trie::moved_to_full(Record& record) {
    if (!record.moved()) {
        // Records never move, so record stays good across push_node.
        const std::uint64_t full = push_node();
        nodes_[full].data = record.expanded();
        record.move_to(full);
        ++moved_;
    }
    return nodes_[record.forward()];
}

double Trie::leaf_error(std::uint64_t i) const {
    if ((i & final_bit) == 0) {
        if (!is_compact(i)) {
            return nodes_[i].data.leaf_error;
        }
        const LeafNode& compact = leaves_[i ^ leaf_bit];
        return compact.moved() ? nodes_[compact.forward()].data.leaf_error : compact.leaf_error();
    }
    if (is_blank(i)) {
        const std::uint64_t record = filled(i);
        return record == unfilled ? std::numeric_limits<double>::infinity() : leaf_error(record);
    }
    const FinalNode& short_record = finals_[i ^ final_bit];
    return short_record.moved() ? nodes_[short_record.forward()].data.leaf_error : short_record.value();
}

helpers::NodeData Trie::read(std::uint64_t i) const {
    if ((i & final_bit) == 0) {
        if (!is_compact(i)) {
            return nodes_[i].data;
        }
        const LeafNode& compact = leaves_[i ^ leaf_bit];
        return compact.moved() ? nodes_[compact.forward()].data : compact.expanded();
    }
    if (is_blank(i)) {
        const std::uint64_t record = filled(i);
        return record == unfilled ? helpers::NodeData{} : read(record);
    }
    const FinalNode& short_record = finals_[i ^ final_bit];
    return short_record.moved() ? nodes_[short_record.forward()].data : short_record.expanded();
}

FinalNode* Trie::short_record(std::uint64_t i) {
    if (is_blank(i)) {
        // The write-back writes a prefix it made: a short record is enough.
        const std::uint64_t record = filled(i);
        return short_record(record == unfilled ? fill(i, push_final()) : record);
    }
    if ((i & final_bit) == 0 || finals_[i ^ final_bit].moved()) {
        return nullptr;
    }
    return &finals_[i ^ final_bit];
}

helpers::NodeData& Trie::final_full_record(std::uint64_t i, double error) {
    helpers::NodeData& m = node(i).data;
    m.error = error;
    m.leaf_error = error;
    m.upper_bound = error;
    m.complete = true;
    return m;
}

void Trie::set_final_leaf(std::uint64_t i, double error, double prediction) {
    if (FinalNode* m = short_record(i); m != nullptr && m->set_leaf(error, prediction)) {
        return;
    }
    helpers::NodeData& m = final_full_record(i, error);
    m.is_leaf = true;
    m.leaf_prediction = prediction;
}

void Trie::set_final_split(std::uint64_t i, double error, std::uint64_t test) {
    platform::require(test < helpers::NodeData::no_test, "Feature index out of range");
    if (FinalNode* m = short_record(i); m != nullptr && m->set_split(error, static_cast<std::uint32_t>(test))) {
        return;
    }
    helpers::NodeData& m = final_full_record(i, error);
    m.set_test(test);
    m.is_leaf = false;
}

std::optional<std::uint64_t> Trie::child(std::uint64_t parent, cover::Item item) const {
    if (!contains(parent)) {
        return std::nullopt;
    }
    const std::uint64_t found = children_.find(parent, item);
    if (found == 0) {
        return std::nullopt;
    }
    return found;
}

std::uint64_t Trie::add_child(std::uint64_t parent, cover::Item item) {
    platform::require(contains(parent), "Cache node index out of range");
    const std::uint64_t n = push_node();
    children_.insert(parent, item, n);
    return n;
}

std::uint64_t Trie::add_leaf(std::uint64_t parent, cover::Item item) {
    platform::require(contains(parent), "Cache node index out of range");
    const std::uint64_t n = push_leaf();
    children_.insert(parent, item, n);
    return n;
}

// If the last walk was {2, 5, 9} and itemset is {2, 5, 7}, depth stops at 2 and three nodes stay:
// the root, {2} and {2, 5}. walk_nodes_ is thus one longer than walk_items_.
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

InsertResult Trie::insert(std::span<const cover::Item> itemset) { return insert_as(itemset, false); }

InsertResult Trie::insert_final(std::span<const cover::Item> itemset) { return insert_as(itemset, true); }

InsertResult Trie::insert_as(std::span<const cover::Item> itemset, bool final) {
    // The write-back's nodes: the last one short, the prefixes before it
    // blank (it writes only the nodes of its tree).
    const auto make = [&](std::size_t d) {
        if (!final) {
            return push_node();
        }
        return d + 1 < itemset.size() ? push_blank() : push_final();
    };
    if (nodes_.empty()) {
        // Only the very first node is linked to no parent; no chain yet.
        // It is the root: a full record whatever the caller asked.
        std::uint64_t current = root_;
        for (std::size_t d = 0; d < itemset.size(); ++d) {
            const std::uint64_t n = nodes_.empty() ? push_node() : make(d);
            if (n != 0) {
                children_.insert(current, itemset[d], n);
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
            next = make(d);
            children_.insert(current, item, next);
            created = true;
        }
        current = next;
        walk_items_.push_back(item);
        walk_nodes_.push_back(current);
    }
    const bool evaluated = !created && std::isfinite(leaf_error(current));
    return {evaluated ? InsertStatus::Evaluated : InsertStatus::NotEvaluated, current};
}

helpers::NodeData* Trie::update_node(helpers::NodeKey key) {
    if (const auto* by_index = std::get_if<helpers::NodeKey::Index>(&key.value)) {
        return contains(by_index->index) ? &node(by_index->index).data : nullptr;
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
    return &node(current).data;
}

}  // namespace quorra::caching::trie
