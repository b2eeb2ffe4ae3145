// Lookup and insertion of row-set keys, and the compact key pool.
#include "contree/caching/cache.hpp"

#include <bit>

namespace contree::caching {

namespace {

// The multiply-and-rotate step of a fast non-cryptographic hash.
constexpr std::uint64_t fx_step(std::uint64_t h) { return std::rotl(h * 0xf1357aea2e62a9c5ULL, 26); }

// Spreads a key's hash over the table's low bits, depth slot and row count
// mixed in since they share one table.
constexpr std::uint64_t key_hash(std::uint64_t words_hash, std::uint64_t depth, std::uint64_t count) {
    std::uint64_t h = fx_step(words_hash);
    h = fx_step(h ^ depth);
    h = fx_step(h ^ count);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 32);
}

}  // namespace

bool Cache::matches(const StoredKey& stored, const bitsets::Bitset& key, std::uint64_t hash,
                    std::uint64_t depth) const {
    if (stored.hash != hash || stored.depth != depth || stored.count != key.count ||
        stored.n_words != key.words.size()) {
        return false;
    }
    const std::uint64_t* words = pool_.data() + stored.offset;
    if (!stored.sparse) {
        for (std::uint64_t w = 0; w < stored.n_words; ++w) {
            if (words[w] != key.words[w]) {
                return false;
            }
        }
        return true;
    }
    // The stored non-zero words all match and the counts are equal, so the
    // key has no other set bit.
    for (std::uint64_t i = 0; i < stored.stored; i += 2) {
        if (key.words[words[i]] != words[i + 1]) {
            return false;
        }
    }
    return true;
}

void Cache::store_key(const bitsets::Bitset& key, std::uint64_t hash, std::uint64_t depth, std::uint64_t entry) {
    std::uint64_t non_zero = 0;
    for (const auto w : key.words) {
        non_zero += w != 0;
    }
    const bool sparse = 2 * non_zero < key.words.size();
    StoredKey stored{hash, depth, key.count, key.words.size(), pool_.size(), 0, entry, sparse};
    if (sparse) {
        for (std::uint64_t w = 0; w < key.words.size(); ++w) {
            if (key.words[w] != 0) {
                pool_.push_back(w);
                pool_.push_back(key.words[w]);
            }
        }
    } else {
        pool_.insert(pool_.end(), key.words.begin(), key.words.end());
    }
    stored.stored = pool_.size() - stored.offset;
    keys_.push_back(stored);
}

void Cache::grow_table() {
    const std::uint64_t capacity = table_.empty() ? 64 : table_.size() * 2;
    std::vector<std::uint64_t> grown(capacity, 0);
    const std::uint64_t mask = capacity - 1;
    for (std::uint64_t k = 0; k < keys_.size(); ++k) {
        std::uint64_t slot = keys_[k].hash & mask;
        while (grown[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        grown[slot] = k + 1;
    }
    table_ = std::move(grown);
}

std::pair<bool, std::uint64_t> Cache::insert(const bitsets::Bitset& key, std::uint64_t depth) {
    platform::require(depth < depth_slots_, "depth slot outside the cache");
    const std::uint64_t hash = key_hash(key.hash(), depth, key.count);
    // At most half full, so probes stay short and always find a free slot.
    if (2 * (keys_.size() + 1) > table_.size()) {
        grow_table();
    }
    const std::uint64_t mask = table_.size() - 1;
    std::uint64_t slot = hash & mask;
    while (table_[slot] != 0) {
        const StoredKey& stored = keys_[table_[slot] - 1];
        if (matches(stored, key, hash, depth)) {
            return {false, stored.entry};
        }
        slot = (slot + 1) & mask;
    }
    const std::uint64_t index = arena.size();
    arena.emplace_back();
    store_key(key, hash, depth, index);
    table_[slot] = keys_.size();
    return {true, index};
}

std::uint64_t Cache::insert_tree(tree::Tree solved) {
    trees.push_back(std::move(solved));
    return trees.size() - 1;
}

}  // namespace contree::caching
