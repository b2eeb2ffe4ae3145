// The sub-problem cache of the continuous searches: one entry per distinct
// (depth slot, row set), plus the records of the subtrees the depth-2 solver
// hands back.
//
// The searches key a child row set by the cut that made it (insert_cut):
// its parent's entry, the feature and the position of the cut, and its row
// count, found by the hash of its bounding box and confirmed along its path
// of cuts from the root, a few numbers whatever the number of rows or
// features. A row set can also be keyed by its bounding box (for each
// feature, the first and the last of its positions in that feature's sorted
// list) or by its row bitset (kept as its words or, when that is smaller, as
// its non-zero words with their positions); keys of different kinds never
// meet. All depth slots share one open-addressing table, so a slot costs
// nothing until a key of it arrives (a huge max_depth sizes nothing), and
// the hash is stored with the key, so growing the table rehashes no key.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "contree/bitsets/bitset.hpp"
#include "contree/caching/chunked_array.hpp"
#include "contree/caching/depth2_record.hpp"
#include "contree/caching/entry.hpp"
#include "platform/invariant.hpp"

namespace contree::caching {

class Cache {
public:
    // A cache for depths 0 .. depth_slots - 1 (the searches pass their
    // root's capped depth, min(max_depth, rows + 1), plus 1, saturated).
    explicit Cache(std::uint64_t depth_slots = 1) : depth_slots_(depth_slots) {}

    // Every cached sub-problem, by index; an index never changes. 0 is the
    // root entry, which the searches push first.
    ChunkedArray<Entry> arena;
    // Solved depth-2 subtrees, referred to by Entry::tree.
    ChunkedArray<Depth2Record> subtrees;
    std::uint64_t root = 0;

    // The entry of (depth, key): (false, its index) when the pair is known,
    // otherwise (true, the index of a new default entry appended for it).
    std::pair<bool, std::uint64_t> insert(const bitsets::Bitset& key, std::uint64_t depth);

    // The same for a row set given by its bounding box: for each feature f,
    // box[2f] and box[2f + 1] are the first and the last position of the
    // set's rows in f's sorted list (an empty set: 1 and 0 for every
    // feature). Two row sets that are both boxes of the dataset (each the
    // rows whose positions lie in one interval per feature) are equal
    // exactly when their bounding boxes are: see DataView::bounding_box.
    std::pair<bool, std::uint64_t> insert_box(std::span<const std::uint64_t> box, std::uint64_t depth);

    // How a child row set was cut from its parent's: the rows of entry
    // `parent` whose position in `feature`'s sorted list lies below
    // `position` (left) or at or above it (right). An entry without a key
    // (the root, pushed by the search) stands for all rows.
    struct Cut {
        std::uint64_t parent = 0;
        std::uint64_t feature = 0;
        std::uint64_t position = 0;
        bool left = true;
    };

    // The same for a child row set with bounding box `box` (as for
    // insert_box) and `count` rows, cut from its parent's by `cut`. The key
    // keeps the cut, not the box: a few numbers whatever the number of
    // features. The box's hash finds the candidates; a candidate is
    // confirmed, never trusted on its hash, when its row count equals
    // `count` and `box` lies inside every cut on the candidate's path from
    // the root: the rows in the box are then all rows of the candidate's set,
    // which has as many. Values past 32 bits fall back to a box key.
    std::pair<bool, std::uint64_t> insert_cut(std::span<const std::uint64_t> box, std::uint64_t count,
                                              const Cut& cut, std::uint64_t depth);

    // The entry a cut of the same parent entry, feature, position and side
    // made before at `depth`, found without the child's box: the same parent
    // rows cut the same way are the same rows. Nothing when this cut made no
    // key (another path may still have made the same rows: insert_cut).
    [[nodiscard]] std::optional<std::uint64_t> find_cut(const Cut& cut, std::uint64_t depth) const;

    // ConTree-LDS's record of the pass that last expanded entry `index`
    // (none until one is set).
    [[nodiscard]] const OptionalLds& lds(std::uint64_t index) const {
        require_index(index);
        return index < lds_.size() ? lds_[index] : no_lds_;
    }
    void set_lds(std::uint64_t index, const LdsRecord& record) {
        require_index(index);
        while (lds_.size() <= index) {
            lds_.emplace_back();
        }
        lds_[index] = record;
    }

    // Stores `record` and returns its index in `subtrees`.
    std::uint64_t insert_subtree(const Depth2Record& record);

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
    // Number of keys held, and the 64-bit words of the pool that holds
    // bitset keys.
    [[nodiscard]] std::uint64_t key_count() const { return keys_.size(); }
    [[nodiscard]] std::uint64_t key_words() const { return pool_.size(); }

    // Test hook: keeps only the low `bits` bits of every key's hash (64 by
    // default), so that tests can make unequal keys collide.
    void set_hash_bits_for_testing(unsigned bits) { hash_mask_ = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

private:
    enum class Kind : std::uint8_t { Dense, Sparse, Box, WideBox, CutKey };

    // A bitset key's run of words starts with its count and its word
    // count, then its words (dense) or (position, word) pairs of its
    // non-zero words (sparse). A box key's numbers are 32-bit, or two 32-bit
    // halves each when one of them does not fit (wide).
    // A cut key keeps its parent entry and cut position in place of the
    // run, and its row count, feature and side in place of the length.
    struct CutPlace {
        std::uint32_t parent;
        std::uint32_t position;
    };
    // The low 32 bits of a key's hash place it in a table of up to 2^32
    // slots, which is as many as keys and entries may number.
    struct StoredKey {
        std::uint32_t hash;  // of the kind, depth slot and contents
        std::uint32_t entry;
        union {
            const void* run;  // in pool_ or boxes_
            CutPlace cut;
        };
        std::uint64_t depth;
        std::uint64_t stored : 56;  // words or numbers of the run; a cut's count, feature, side
        std::uint64_t kind : 8;
    };
    static constexpr std::uint64_t cut_feature_bits = 23;
    // Whether the cut's parent, position and feature fit a cut key.
    [[nodiscard]] static bool fits_cut_key(const Cut& cut) {
        return cut.parent < 0xffffffffU && cut.position < 0xffffffffU &&
               cut.feature < (std::uint64_t{1} << cut_feature_bits);
    }
    // origin_ of an entry keyed otherwise than by a cut.
    static constexpr std::uint32_t keyed = 0xffffffffU;

    // The index the next entry gets, in the 32 bits keys and entries keep
    // (4 billion entries would take hundreds of gigabytes first). A cache
    // that has used them up is out of room like any allocation.
    [[nodiscard]] std::uint32_t entry_number() const {
        if (arena.size() >= 0xffffffffU) {
            throw std::bad_alloc();
        }
        return static_cast<std::uint32_t>(arena.size());
    }
    void require_index(std::uint64_t index) const {
        platform::require(index < arena.size(), "assertion failed: index < self.arena.len()");
    }
    [[nodiscard]] bool matches_bitset(const StoredKey& stored, const bitsets::Bitset& key) const;
    [[nodiscard]] bool matches_box(const StoredKey& stored, std::span<const std::uint64_t> box, Kind kind) const;
    [[nodiscard]] bool matches_cut(const StoredKey& stored, std::span<const std::uint64_t> box,
                                   std::uint64_t count) const;
    void set_origin(std::uint64_t entry, std::uint32_t origin);
    // The slot holding a key equal to the probe (`same` tells), or the free
    // slot where it goes.
    template <class Same>
    std::uint64_t probe(std::uint64_t hash, std::uint64_t depth, Same same);
    std::uint64_t add_key(const StoredKey& stored, std::uint64_t slot);
    void grow_table();
    [[nodiscard]] static std::uint64_t cut_path_hash(std::uint64_t parent, std::uint64_t packed_cut,
                                                     std::uint64_t position, std::uint64_t depth);
    void add_cut_path(std::uint64_t key);

    std::uint64_t depth_slots_;
    std::uint64_t hash_mask_ = ~std::uint64_t{0};
    ChunkedArray<StoredKey> keys_;
    ChunkedArray<OptionalLds> lds_;
    // Per entry: its cut key's number + 1, `keyed`, or 0 for an entry
    // without a key.
    ChunkedArray<std::uint32_t> origin_;
    OptionalLds no_lds_;
    ChunkedPool<std::uint64_t> pool_;
    ChunkedPool<std::uint32_t> boxes_;
    // Open addressing with linear probing: key index + 1, 0 for a free slot.
    std::vector<std::uint32_t> table_;
    // The cut keys again, by parent entry and cut (find_cut); the same
    // slots as table_.
    std::vector<std::uint32_t> cut_paths_;
    std::uint64_t cut_path_count_ = 0;
};

}  // namespace contree::caching
