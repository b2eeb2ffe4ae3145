// The child links of every trie node in one open-addressing table keyed by
// (parent, item). A search of depth 5 makes millions of nodes, most of them
// leaves: one shared table of 12-byte slots costs 16 to 32 bytes per node and no heap block
// per node, and a probe is one hash and, mostly, one cache line. Measured on
// 5 million depth-5 itemsets looked up in random order, it was over twice as
// fast as a small vector of pairs per node (which pays a miss on the node and
// another on its vector) and needed less than half its extra memory; a hash
// map per node was slower still and cost about 150 bytes per node.
#pragma once

#include <bit>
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
        if (slots_.empty()) {
            return 0;
        }
        if (item > max_item) {
            return 0;
        }
        const auto p = static_cast<std::uint32_t>(parent);
        const auto x = static_cast<std::uint32_t>(item);
        for (std::size_t s = slot_of(parent, item);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.child == 0) {
                return 0;
            }
            if (slot.item == x && slot.parent == p) {
                return slot.child;
            }
        }
    }

    // Starts loading the slot where find(parent, item) begins, so that a
    // lookup issued soon after does not wait for memory.
    void prefetch(std::uint64_t parent, std::uint64_t item) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[slot_of(parent, item)]);
        }
    }

    // Links child under (parent, item), replacing an earlier link.
    void insert(std::uint64_t parent, std::uint64_t item, std::uint64_t child) {
        platform::require(child != 0 && child <= max_node && parent <= max_node, "Cache node index out of range");
        platform::require(item <= max_item, "Feature index out of range");
        if ((size_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        place(static_cast<std::uint32_t>(parent), static_cast<std::uint32_t>(item), static_cast<std::uint32_t>(child));
    }

    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        mask_ = 0;
        size_ = 0;
    }

    [[nodiscard]] std::size_t size() const { return size_; }

    [[nodiscard]] std::size_t reserved_bytes() const { return slots_.capacity() * sizeof(Slot); }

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

    static std::uint64_t hash(std::uint64_t parent, std::uint64_t item) {
        // The multiply-rotate of one item, applied to the item mixed with
        // its parent: no randomness, no per-table key.
        const std::uint64_t key = item + parent * 0x9e3779b97f4a7c15ULL;
        return std::rotl(key * 0xf1357aea2e62a9c5ULL, 26);
    }

    [[nodiscard]] std::size_t slot_of(std::uint64_t parent, std::uint64_t item) const {
        return static_cast<std::size_t>(hash(parent, item)) & mask_;
    }

    void place(std::uint32_t parent, std::uint32_t item, std::uint32_t child) {
        for (std::size_t s = slot_of(parent, item);; s = (s + 1) & mask_) {
            Slot& slot = slots_[s];
            if (slot.child == 0) {
                slot = {item, parent, child};
                ++size_;
                return;
            }
            if (slot.item == item && slot.parent == parent) {
                slot.child = child;
                return;
            }
        }
    }

    void grow() {
        std::vector<Slot, platform::LargeArrayAllocator<Slot>> old = std::move(slots_);
        const std::size_t capacity = old.empty() ? 64 : old.size() * 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        size_ = 0;
        for (const Slot& slot : old) {
            if (slot.child != 0) {
                place(slot.parent, slot.item, slot.child);
            }
        }
    }

    std::vector<Slot, platform::LargeArrayAllocator<Slot>> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace quorra::caching::trie
