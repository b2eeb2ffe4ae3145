// The sub-problem cache of the continuous searches: one entry per distinct
// (depth slot, row set), plus the subtrees the depth-2 solver hands back.
//
// Keys are kept compactly. All depth slots and row counts share one
// open-addressing table, so a slot or a row count costs nothing until a key
// of it arrives (a huge max_depth sizes nothing). Each key is copied once,
// into a shared word pool, as its words or, when that is smaller, as its
// non-zero words with their positions: a small row set of a large dataset
// costs a few words, not one bit per dataset row. The hash is stored with the
// key, so growing the table never rehashes a bitset.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "contree/bitsets/bitset.hpp"
#include "contree/caching/entry.hpp"
#include "contree/tree/tree.hpp"
#include "platform/large_array_allocator.hpp"

namespace contree::caching {

class Cache {
public:
    // A cache for depths 0 .. depth_slots - 1 (the searches pass their
    // root's capped depth, min(max_depth, rows + 1), plus 1, saturated).
    explicit Cache(std::uint64_t depth_slots = 1) : depth_slots_(depth_slots) {}

    // Every cached sub-problem, by index; an index never changes. 0 is the
    // root entry, which the searches push first.
    std::vector<Entry> arena;
    // Solved subtrees, referred to by Entry::tree.
    std::vector<tree::Tree> trees;
    std::uint64_t root = 0;

    // The entry of (depth, key): (false, its index) when the pair is known,
    // otherwise (true, the index of a new default entry appended for it).
    std::pair<bool, std::uint64_t> insert(const bitsets::Bitset& key, std::uint64_t depth);

    // Takes over `solved` and returns its index in `trees`.
    std::uint64_t insert_tree(tree::Tree solved);

    // Checked access to the arena.
    [[nodiscard]] Entry& entry(std::uint64_t index) {
        require_index(index);
        return arena[index];
    }
    [[nodiscard]] const Entry& entry(std::uint64_t index) const {
        require_index(index);
        return arena[index];
    }

    [[nodiscard]] std::uint64_t depth_slots() const { return depth_slots_; }
    // Number of keys held, and the words of the pool that holds them.
    [[nodiscard]] std::uint64_t key_count() const { return keys_.size(); }
    [[nodiscard]] std::uint64_t key_words() const { return pool_.size(); }

private:
    struct StoredKey {
        std::uint64_t hash;     // of the depth slot, the count and the words
        std::uint64_t depth;
        std::uint64_t count;
        std::uint64_t n_words;  // word count of the full bitset
        std::uint64_t offset;   // first pool word
        std::uint64_t stored;   // pool words: n_words, or 2 per non-zero word
        std::uint64_t entry;
        bool sparse;
    };

    void require_index(std::uint64_t index) const {
        platform::require(index < arena.size(), "assertion failed: index < self.arena.len()");
    }
    [[nodiscard]] bool matches(const StoredKey& stored, const bitsets::Bitset& key, std::uint64_t hash,
                               std::uint64_t depth) const;
    void store_key(const bitsets::Bitset& key, std::uint64_t hash, std::uint64_t depth, std::uint64_t entry);
    void grow_table();

    std::uint64_t depth_slots_;
    std::vector<StoredKey> keys_;
    std::vector<std::uint64_t, platform::LargeArrayAllocator<std::uint64_t>> pool_;
    // Open addressing with linear probing: key index + 1, 0 for a free slot.
    std::vector<std::uint64_t> table_;
};

}  // namespace contree::caching
