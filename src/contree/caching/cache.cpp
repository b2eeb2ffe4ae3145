// Lookup and insertion of row-set keys, and the compact key pools.
#include "contree/caching/cache.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace contree::caching {

namespace {

// The multiply-and-rotate step of a fast non-cryptographic hash.
constexpr std::uint64_t fx_step(std::uint64_t h) { return std::rotl(h * 0xf1357aea2e62a9c5ULL, 26); }

// Spreads a key's hash over the table's low bits, with what else tells keys
// apart (kind, depth slot, row count) mixed in, since they share one table.
constexpr std::uint64_t spread(std::uint64_t contents, std::uint64_t kind, std::uint64_t depth,
                               std::uint64_t count) {
    std::uint64_t h = fx_step(contents ^ kind);
    h = fx_step(h ^ depth);
    h = fx_step(h ^ count);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 32);
}

constexpr std::uint64_t narrow_limit = std::numeric_limits<std::uint32_t>::max();

// The contents hash of a bounding box, which box keys and cut keys share.
std::uint64_t box_hash(std::span<const std::uint64_t> box) {
    std::uint64_t contents = box.size();
    for (const std::uint64_t b : box) {
        contents = fx_step(contents ^ b);
    }
    return contents;
}

}  // namespace

bool Cache::matches_bitset(const StoredKey& stored, const bitsets::Bitset& key) const {
    const auto* words = static_cast<const std::uint64_t*>(stored.run);
    if (words[0] != key.count || words[1] != key.words.size()) {
        return false;
    }
    words += 2;
    const std::uint64_t n = stored.stored - 2;
    if (static_cast<Kind>(stored.kind) == Kind::Dense) {
        for (std::uint64_t w = 0; w < n; ++w) {
            if (words[w] != key.words[w]) {
                return false;
            }
        }
        return true;
    }
    // The stored non-zero words all match and the counts are equal, so the
    // key has no other set bit.
    for (std::uint64_t i = 0; i < n; i += 2) {
        if (key.words[words[i]] != words[i + 1]) {
            return false;
        }
    }
    return true;
}

bool Cache::matches_box(const StoredKey& stored, std::span<const std::uint64_t> box, Kind kind) const {
    if (static_cast<Kind>(stored.kind) != kind) {
        return false;
    }
    const auto* numbers = static_cast<const std::uint32_t*>(stored.run);
    if (kind == Kind::Box) {
        if (stored.stored != box.size()) {
            return false;
        }
        for (std::uint64_t i = 0; i < box.size(); ++i) {
            if (numbers[i] != box[i]) {
                return false;
            }
        }
        return true;
    }
    if (stored.stored != 2 * box.size()) {
        return false;
    }
    for (std::uint64_t i = 0; i < box.size(); ++i) {
        if (numbers[2 * i] != static_cast<std::uint32_t>(box[i]) || numbers[2 * i + 1] != (box[i] >> 32)) {
            return false;
        }
    }
    return true;
}

bool Cache::matches_cut(const StoredKey& stored, std::span<const std::uint64_t> box, std::uint64_t count) const {
    if (static_cast<Kind>(stored.kind) != Kind::CutKey || (stored.stored >> (cut_feature_bits + 1)) != count) {
        return false;
    }
    // All empty sets are one.
    if (count == 0) {
        return true;
    }
    const std::uint64_t feature_mask = (std::uint64_t{1} << cut_feature_bits) - 1;
    const StoredKey* key = &stored;
    // Parents come before their children, so the walk ends.
    while (true) {
        const std::uint64_t f = (key->stored >> 1) & feature_mask;
        const bool left = (key->stored & 1U) != 0;
        if (2 * f + 1 >= box.size()) {
            return false;
        }
        const bool inside = left ? box[2 * f + 1] < key->cut.position : box[2 * f] >= key->cut.position;
        if (!inside) {
            return false;
        }
        const std::uint64_t parent = key->cut.parent;
        const std::uint32_t origin = parent < origin_.size() ? origin_[parent] : 0;
        if (origin == 0) {
            return true;  // all rows
        }
        if (origin == keyed) {
            return false;  // a set this walk cannot read: never confirmed
        }
        key = &keys_[origin - 1];
    }
}

void Cache::set_origin(std::uint64_t entry, std::uint32_t origin) {
    while (origin_.size() <= entry) {
        origin_.emplace_back(0U);
    }
    origin_[entry] = origin;
}

void Cache::grow_table() {
    const std::uint64_t capacity = table_.empty() ? 64 : table_.size() * 2;
    std::vector<std::uint32_t> grown(capacity, 0);
    const std::uint64_t mask = capacity - 1;
    for (std::uint64_t k = 0; k < keys_.size(); ++k) {
        std::uint64_t slot = keys_[k].hash & mask;
        while (grown[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        grown[slot] = static_cast<std::uint32_t>(k + 1);
    }
    table_ = std::move(grown);
}

template <class Same>
std::uint64_t Cache::probe(std::uint64_t hash, std::uint64_t depth, Same same) {
    // At most three quarters full, so probes stay short and always find a
    // free slot.
    if (4 * (keys_.size() + 1) > 3 * table_.size()) {
        grow_table();
    }
    const std::uint64_t mask = table_.size() - 1;
    std::uint64_t slot = hash & mask;
    while (table_[slot] != 0) {
        const StoredKey& stored = keys_[table_[slot] - 1];
        // An equal hash is only a hint: the key itself is always compared.
        if (stored.hash == static_cast<std::uint32_t>(hash) && stored.depth == depth && same(stored)) {
            return slot;
        }
        slot = (slot + 1) & mask;
    }
    return slot;
}

std::uint64_t Cache::add_key(const StoredKey& stored, std::uint64_t slot) {
    // Slots hold 32-bit key numbers: 4 billion keys would take hundreds of
    // gigabytes first, and running out of them is running out of room.
    if (keys_.size() + 1 >= 0xffffffffU) {
        throw std::bad_alloc();
    }
    keys_.push_back(stored);
    table_[slot] = static_cast<std::uint32_t>(keys_.size());
    set_origin(stored.entry,
               static_cast<Kind>(stored.kind) == Kind::CutKey ? static_cast<std::uint32_t>(keys_.size()) : keyed);
    arena.emplace_back();
    return stored.entry;
}

std::pair<bool, std::uint64_t> Cache::insert(const bitsets::Bitset& key, std::uint64_t depth) {
    platform::require(depth < depth_slots_, "depth slot outside the cache");
    std::uint64_t non_zero = 0;
    for (const auto w : key.words) {
        non_zero += w != 0;
    }
    const Kind kind = 2 * non_zero < key.words.size() ? Kind::Sparse : Kind::Dense;
    // Both forms of one row set hash alike; the form follows from the words.
    const std::uint64_t hash =
        spread(key.hash(), static_cast<std::uint64_t>(Kind::Dense), depth, key.count) & hash_mask_;
    const std::uint64_t slot = probe(hash, depth, [&](const StoredKey& stored) {
        const auto k = static_cast<Kind>(stored.kind);
        return (k == Kind::Dense || k == Kind::Sparse) && matches_bitset(stored, key);
    });
    if (table_[slot] != 0) {
        return {false, keys_[table_[slot] - 1].entry};
    }
    const std::uint64_t length = 2 + (kind == Kind::Sparse ? 2 * non_zero : key.words.size());
    std::uint64_t* run = pool_.allocate(length);
    run[0] = key.count;
    run[1] = key.words.size();
    std::uint64_t at = 2;
    for (std::uint64_t w = 0; w < key.words.size(); ++w) {
        if (kind == Kind::Dense) {
            run[at++] = key.words[w];
        } else if (key.words[w] != 0) {
            run[at++] = w;
            run[at++] = key.words[w];
        }
    }
    StoredKey stored{static_cast<std::uint32_t>(hash), entry_number(), {run}, depth, length,
                     static_cast<std::uint8_t>(kind)};
    return {true, add_key(stored, slot)};
}

std::pair<bool, std::uint64_t> Cache::insert_box(std::span<const std::uint64_t> box, std::uint64_t depth) {
    platform::require(depth < depth_slots_, "depth slot outside the cache");
    const bool wide = std::ranges::any_of(box, [](std::uint64_t b) { return b >= narrow_limit; });
    const Kind kind = wide ? Kind::WideBox : Kind::Box;
    const std::uint64_t hash = spread(box_hash(box), static_cast<std::uint64_t>(Kind::Box), depth, 0) & hash_mask_;
    const std::uint64_t slot =
        probe(hash, depth, [&](const StoredKey& stored) { return matches_box(stored, box, kind); });
    if (table_[slot] != 0) {
        return {false, keys_[table_[slot] - 1].entry};
    }
    const std::uint64_t length = wide ? 2 * box.size() : box.size();
    std::uint32_t* run = boxes_.allocate(length);
    for (std::uint64_t i = 0; i < box.size(); ++i) {
        if (wide) {
            run[2 * i] = static_cast<std::uint32_t>(box[i]);
            run[2 * i + 1] = static_cast<std::uint32_t>(box[i] >> 32);
        } else {
            run[i] = static_cast<std::uint32_t>(box[i]);
        }
    }
    StoredKey stored{static_cast<std::uint32_t>(hash), entry_number(), {run}, depth, length,
                     static_cast<std::uint8_t>(kind)};
    return {true, add_key(stored, slot)};
}

std::pair<bool, std::uint64_t> Cache::insert_cut(std::span<const std::uint64_t> box, std::uint64_t count,
                                                 const Cut& cut, std::uint64_t depth) {
    platform::require(depth < depth_slots_, "depth slot outside the cache");
    if (count >= narrow_limit || !fits_cut_key(cut)) {
        return insert_box(box, depth);
    }
    const std::uint64_t hash =
        spread(box_hash(box), static_cast<std::uint64_t>(Kind::CutKey), depth, count) & hash_mask_;
    const std::uint64_t slot =
        probe(hash, depth, [&](const StoredKey& stored) { return matches_cut(stored, box, count); });
    if (table_[slot] != 0) {
        return {false, keys_[table_[slot] - 1].entry};
    }
    StoredKey stored{static_cast<std::uint32_t>(hash), entry_number(), {}, depth, 0,
                     static_cast<std::uint8_t>(Kind::CutKey)};
    stored.cut = CutPlace{static_cast<std::uint32_t>(cut.parent), static_cast<std::uint32_t>(cut.position)};
    stored.stored = (count << (cut_feature_bits + 1)) | (cut.feature << 1) | (cut.left ? 1U : 0U);
    const std::uint64_t entry = add_key(stored, slot);
    add_cut_path(keys_.size() - 1);
    return {true, entry};
}

std::uint64_t Cache::cut_path_hash(std::uint64_t parent, std::uint64_t packed_cut, std::uint64_t position,
                                   std::uint64_t depth) {
    // The side and the feature, without the count, which the cut decides.
    const std::uint64_t side_and_feature = packed_cut & ((std::uint64_t{1} << (cut_feature_bits + 1)) - 1);
    return spread(fx_step(parent ^ (position << 32)) ^ side_and_feature, static_cast<std::uint64_t>(Kind::CutKey),
                  depth, 1);
}

void Cache::add_cut_path(std::uint64_t key) {
    if (4 * (cut_path_count_ + 1) > 3 * cut_paths_.size()) {
        const std::uint64_t capacity = cut_paths_.empty() ? 64 : cut_paths_.size() * 2;
        cut_paths_.assign(capacity, 0);
        cut_path_count_ = 0;
        for (std::uint64_t k = 0; k < keys_.size(); ++k) {
            if (static_cast<Kind>(keys_[k].kind) == Kind::CutKey && k != key) {
                add_cut_path(k);
            }
        }
    }
    const StoredKey& stored = keys_[key];
    const std::uint64_t mask = cut_paths_.size() - 1;
    std::uint64_t slot = cut_path_hash(stored.cut.parent, stored.stored, stored.cut.position, stored.depth) & mask;
    while (cut_paths_[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    cut_paths_[slot] = static_cast<std::uint32_t>(key + 1);
    ++cut_path_count_;
}

std::optional<std::uint64_t> Cache::find_cut(const Cut& cut, std::uint64_t depth) const {
    if (cut_paths_.empty() || !fits_cut_key(cut)) {
        return std::nullopt;
    }
    const std::uint64_t packed = (cut.feature << 1) | (cut.left ? 1U : 0U);
    const std::uint64_t mask = cut_paths_.size() - 1;
    std::uint64_t slot = cut_path_hash(cut.parent, packed, cut.position, depth) & mask;
    const std::uint64_t side_and_feature_mask = (std::uint64_t{1} << (cut_feature_bits + 1)) - 1;
    while (cut_paths_[slot] != 0) {
        const StoredKey& stored = keys_[cut_paths_[slot] - 1];
        if (stored.cut.parent == cut.parent && stored.cut.position == cut.position && stored.depth == depth &&
            (stored.stored & side_and_feature_mask) == packed) {
            return stored.entry;
        }
        slot = (slot + 1) & mask;
    }
    return std::nullopt;
}

std::uint64_t Cache::insert_subtree(const Depth2Record& record) {
    subtrees.push_back(record);
    return subtrees.size() - 1;
}

}  // namespace contree::caching
