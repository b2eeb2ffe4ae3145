// The child links of every trie node in one open-addressing table keyed by
// (parent, item). A search of depth 5 makes millions of nodes, most of them
// leaves: one shared table of 12-byte slots, kept between 50 % and 75 %
// full, costs 16 to 24 bytes per node and no heap block per node, and a
// probe is one hash and, mostly, one cache line. Measured on 5 million
// depth-5 itemsets looked up in random order, it was over twice as fast as a
// small vector of pairs per node (which pays a miss on the node and another
// on its vector) and needed less than half its extra memory; a hash map per
// node was slower still and cost about 150 bytes per node.
//
// A key's home slot is its hash scaled to the number of homes, so the table
// can take any size (it grows by half: a quarter cost a tenth more time in
// rebuilds and longer probes) and keeps keys in the order of
// their hashes; probes run forward into a few spare slots past the last home
// instead of wrapping. Growing therefore reads the old table and writes the
// new one front to back, and gives the old one's pages back as it goes: the
// two never sit in memory whole at the same time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/invariant.hpp"
#include "platform/large_array_allocator.hpp"

namespace quorra::caching::trie {

class ChildTable {
public:
    // The child of parent under item, or 0 when there is none (the root,
    // node 0, is nobody's child, so 0 never names a child).
    [[nodiscard]] std::uint64_t find(std::uint64_t parent, std::uint64_t item) const {
        if (slots_.empty() || item > max_item) {
            return 0;
        }
        const auto p = static_cast<std::uint32_t>(parent);
        const auto x = static_cast<std::uint32_t>(item);
        for (std::size_t s = home_of(hash(parent, item)); s < slots_.size(); ++s) {
            const Slot& slot = slots_[s];
            if (slot.child == 0) {
                return 0;
            }
            if (slot.item == x && slot.parent == p) {
                return slot.child;
            }
        }
        return 0;
    }

    // Starts loading the slot where find(parent, item) begins, so that a
    // lookup issued soon after does not wait for memory.
    void prefetch(std::uint64_t parent, std::uint64_t item) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[home_of(hash(parent, item))]);
        }
    }

    // Links child under (parent, item), replacing an earlier link.
    void insert(std::uint64_t parent, std::uint64_t item, std::uint64_t child) {
        platform::require(child != 0 && child <= max_node && parent <= max_node, "Cache node index out of range");
        platform::require(item <= max_item, "Feature index out of range");
        const Slot slot{static_cast<std::uint32_t>(item), static_cast<std::uint32_t>(parent),
                        static_cast<std::uint32_t>(child)};
        if ((size_ + 1) * 4 > homes_ * 3) {
            grow();
        }
        while (!place(slots_, homes_, slot)) {
            grow();
        }
    }

    void clear() {
        slots_ = Slots();
        homes_ = 0;
        size_ = 0;
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t reserved_bytes() const { return slots_.size() * sizeof(Slot); }

    // Node indices and items are stored in 32 bits.
    static constexpr std::uint64_t max_node = 0xFFFFFFFFu;
    static constexpr std::uint64_t max_item = 0xFFFFFFFFu;

private:
    // Twelve bytes: a quarter less than a 64-bit item would take.
    struct Slot {
        std::uint32_t item = 0;
        std::uint32_t parent = 0;
        std::uint32_t child = 0;  // 0: empty
    };
    using Slots = platform::ZeroedArray<Slot>;

    // Slots past the last home that probes may run into.
    static constexpr std::size_t spare = 1024;

    static std::uint64_t hash(std::uint64_t parent, std::uint64_t item) {
        // One multiplication of the item mixed with its parent: no
        // randomness, no per-table key. The home is taken from the high
        // bits of the product, the ones every bit of the key reaches.
        const std::uint64_t key = item + parent * 0x9e3779b97f4a7c15ULL;
        return key * 0xf1357aea2e62a9c5ULL;
    }

    static std::size_t home_in(std::uint64_t h, std::size_t homes) {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * homes) >> 64);
    }
    [[nodiscard]] std::size_t home_of(std::uint64_t h) const { return home_in(h, homes_); }

    // Puts slot into the table (or updates the child of its key); false when
    // the probe ran past the spare slots.
    bool place(Slots& slots, std::size_t homes, const Slot& slot) {
        for (std::size_t s = home_in(hash(slot.parent, slot.item), homes); s < slots.size(); ++s) {
            Slot& here = slots[s];
            if (here.child == 0) {
                here = slot;
                ++size_;
                return true;
            }
            if (here.item == slot.item && here.parent == slot.parent) {
                here.child = slot.child;
                return true;
            }
        }
        return false;
    }

    void grow() {
        std::size_t homes = homes_ < 64 ? 64 : homes_ + homes_ / 2;
        std::vector<Slot> left_over;
        for (;;) {
            Slots fresh(homes + spare);
            size_ = 0;
            move_into(fresh, homes, left_over);
            slots_ = std::move(fresh);
            homes_ = homes;
            if (left_over.empty()) {
                return;
            }
            // Never seen in practice: a run of keys longer than the spare
            // slots. Those keys wait aside for a larger table.
            homes += homes / 2;
        }
    }

    // Moves every key of slots_ and of left_over into fresh, front to back:
    // keys come in the order of their hashes, so the writes move forward
    // too, and each consumed stretch of slots_ goes back to the system.
    // left_over ends holding the keys that found no slot.
    void move_into(Slots& fresh, std::size_t homes, std::vector<Slot>& left_over) {
        std::vector<Slot> failed;
        constexpr std::size_t chunk = (std::size_t{2} << 20) / sizeof(Slot);
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            if (slots_[s].child != 0 && !place(fresh, homes, slots_[s])) {
                failed.push_back(slots_[s]);
            }
            if ((s + 1) % chunk == 0) {
                platform::release_pages(slots_.data() + (s + 1 - chunk), chunk * sizeof(Slot));
            }
        }
        for (const Slot& slot : left_over) {
            if (!place(fresh, homes, slot)) {
                failed.push_back(slot);
            }
        }
        left_over = std::move(failed);
    }

    Slots slots_;
    std::size_t homes_ = 0;
    std::size_t size_ = 0;
};

}  // namespace quorra::caching::trie
