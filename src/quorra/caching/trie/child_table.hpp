// The child links of every trie node in one open-addressing table keyed by
// (parent, item). A search of depth 5 makes tens of millions of nodes, most
// of them leaves, and their links were the largest structure of the search:
// one shared table of 8-byte slots, up to 7/8 full, costs 9 to 14 bytes per
// link and no heap block per node, and a probe is one hash and, mostly, one
// cache line. (Measured on 5 million depth-5 itemsets looked up in random
// order, one shared table was over twice as fast as a small vector of pairs
// per node and needed less than half its memory; a hash map per node was
// slower still and cost about 150 bytes per node.)
//
// A slot is the child (32 bits), the distance from its home (8 bits) and the
// remainder of its mixed key (24 bits, link_key.hpp): the home and the
// remainder give the key back exactly. Keys sit in the order of their homes
// (Robin Hood: an insertion shifts the later keys of its run one slot on),
// so a probe stops at the first key whose home lies past its own, and stays
// short even when the table is nearly full.
//
// A key's home is its mixed key scaled to the number of homes, so the table
// can take any size (it grows by half) and keeps keys in the order of their
// mixes; probes run forward into spare slots past the last home instead of
// wrapping. Growing therefore reads the old table and writes the new one
// front to back, and gives the old one's pages back as it goes: the two never
// sit in memory whole at the same time. The key width follows the largest
// parent and item met (with room to grow); a key wider than the table's
// waits in a side map until the next growth widens it, and a growth that
// changes the width re-mixes every key (only small tables do in practice).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/invariant.hpp"
#include "platform/large_array_allocator.hpp"
#include "quorra/caching/trie/link_key.hpp"

namespace quorra::caching::trie {

class ChildTable {
public:
    // The child of parent under item, or 0 when there is none (the root,
    // node 0, is nobody's child, so 0 never names a child).
    [[nodiscard]] std::uint64_t find(std::uint64_t parent, std::uint64_t item) const {
        if (!key_.fits(parent, item)) {
            return find_wide(parent, item);
        }
        const Probe probe = probe_of(key_.spread(parent, item));
        for (std::uint32_t d = 0;; ++d) {
            const std::uint64_t slot = slots_[probe.home + d];
            if (slot == 0) {
                return 0;
            }
            const auto high = static_cast<std::uint32_t>(slot >> 32);
            // A key whose home lies past this one's: the key is not here.
            // (Tested first: it also ends the probe before d outgrows its bits.)
            if ((high & distance_mask) < d) {
                return 0;
            }
            if (high == (probe.tag | d)) {
                return static_cast<std::uint32_t>(slot);
            }
        }
    }

    // Starts loading the slots where find(parent, item) begins, so that a
    // lookup issued soon after does not wait for memory. A probe reads a few
    // slots on from its home: from a home near the end of its cache line
    // (the table is line-aligned) it mostly runs into the next line, which
    // is asked for too.
    void prefetch(std::uint64_t parent, std::uint64_t item) const {
        if (key_.fits(parent, item)) {
            const std::size_t home = probe_of(key_.spread(parent, item)).home;
            __builtin_prefetch(&slots_[home]);
            if (home % slots_per_line >= slots_per_line - 3) {
                __builtin_prefetch(&slots_[home + slots_per_line]);
            }
        }
    }

    // Links child under (parent, item), replacing an earlier link.
    void insert(std::uint64_t parent, std::uint64_t item, std::uint64_t child) {
        platform::require(child != 0 && child <= max_node && parent <= max_node, "Cache node index out of range");
        platform::require(item <= max_item, "Feature index out of range");
        largest_dense_ = std::max(largest_dense_, LinkKey::dense(parent));
        largest_item_ = std::max(largest_item_, item);
        if ((size_ + 1) * 8 > homes_ * 7) {
            grow();
        }
        const Link link{parent, item, static_cast<std::uint32_t>(child)};
        for (;;) {
            const Placed placed = put(link);
            if (placed != Placed::no_room) {
                size_ += placed == Placed::added ? 1 : 0;
                return;
            }
            grow();
        }
    }

    void clear() { *this = ChildTable(); }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t reserved_bytes() const {
        // A side map entry: the key, the child and a list link, roughly.
        const std::size_t side = wide_.empty() ? 0 : wide_.size() * 32 + wide_.bucket_count() * sizeof(void*);
        return slots_.size() * sizeof(std::uint64_t) + side;
    }

    // Node indices and items are stored in 32 bits.
    static constexpr std::uint64_t max_node = 0xFFFFFFFFu;
    static constexpr std::uint64_t max_item = 0xFFFFFFFFu;

private:
    using Slots = platform::ZeroedArray<std::uint64_t>;

    struct Link {
        std::uint64_t parent;
        std::uint64_t item;
        std::uint32_t child;
    };
    // Where a key starts its probe, and its slot's upper half at distance 0.
    struct Probe {
        std::size_t home;
        std::uint32_t tag;
    };
    enum class Placed { added, replaced, no_room };

    // The distance to the home in the low 8 bits of a slot's upper half.
    static constexpr std::uint32_t distance_mask = 0xFF;
    static constexpr unsigned remainder_bits = 24;
    static constexpr std::uint64_t one_step = std::uint64_t{1} << 32;
    // Slots past the last home: a probe runs at most distance_mask + 1 on.
    static constexpr std::size_t spare = distance_mask + 1;
    static constexpr std::size_t slots_per_line = 64 / sizeof(std::uint64_t);
    // Up to this many homes a growth re-mixes to give parents more bits
    // (from there on the remainder allows all 32 for any feature count below
    // 2^11, and a re-mix costs more).
    static constexpr std::size_t widening_homes = std::size_t{1} << 20;

    // The homes of one table size, and what turns a mixed key into its home
    // and remainder and back.
    struct Shape {
        std::size_t homes = 0;
        // floor(2^64 / homes): an estimate of a home's first mixed key from
        // below, off by less than 2^32.
        std::uint64_t reciprocal = 0;
        // A home spans fewer than 2^(64 - floor(log2 homes)) mixed keys, so
        // the key is the one in [estimate, estimate + 2^window) whose low
        // window bits the slot keeps (above the zeros below the key width).
        std::uint64_t window_mask = 0;
        unsigned shift = 64;

        Shape() = default;
        Shape(std::size_t homes, const LinkKey& key)
            : homes(homes),
              reciprocal(static_cast<std::uint64_t>((static_cast<unsigned __int128>(1) << 64) / homes)),
              shift(64 - key.width()) {
            const unsigned window = 65 - static_cast<unsigned>(std::bit_width(homes) - 1);
            window_mask = window >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << window) - 1;
        }

        [[nodiscard]] Probe probe(std::uint64_t mixed) const {
            const auto home = static_cast<std::size_t>((static_cast<unsigned __int128>(mixed) * homes) >> 64);
            return {home, static_cast<std::uint32_t>((mixed & window_mask) >> shift) << 8};
        }
        [[nodiscard]] std::uint64_t mixed(std::size_t home, std::uint64_t slot) const {
            const std::uint64_t estimate = static_cast<std::uint64_t>(home) * reciprocal;
            const std::uint64_t low = (slot >> 40) << shift;
            return estimate + ((low - estimate) & window_mask);
        }
    };

    // The most key bits whose remainder fits a slot with this many homes.
    static unsigned key_budget(std::size_t homes) {
        return remainder_bits - 1 + static_cast<unsigned>(std::bit_width(homes) - 1);
    }

    [[nodiscard]] Probe probe_of(std::uint64_t mixed) const { return shape_.probe(mixed); }

    static std::uint64_t wide_key(std::uint64_t parent, std::uint64_t item) { return (parent << 32) | item; }

    [[nodiscard]] std::uint64_t find_wide(std::uint64_t parent, std::uint64_t item) const {
        if (wide_.empty() || parent > max_node || item > max_item) {
            return 0;
        }
        const auto found = wide_.find(wide_key(parent, item));
        return found == wide_.end() ? 0 : found->second;
    }

    Placed put(const Link& link) {
        if (!key_.fits(link.parent, link.item)) {
            const bool added = wide_.insert_or_assign(wide_key(link.parent, link.item), link.child).second;
            return added ? Placed::added : Placed::replaced;
        }
        return place(slots_, shape_.probe(key_.spread(link.parent, link.item)), link.child);
    }

    // Puts the key of probe into slots (or updates its child); no_room when
    // it would land too far from its home or past the spare slots.
    static Placed place(Slots& slots, const Probe& probe, std::uint32_t child) {
        std::size_t s = probe.home;
        std::uint32_t d = 0;
        for (;; ++s, ++d) {
            const std::uint64_t slot = slots[s];
            if (slot == 0) {
                break;
            }
            const auto high = static_cast<std::uint32_t>(slot >> 32);
            if ((high & distance_mask) < d) {
                break;
            }
            if (high == (probe.tag | d)) {
                slots[s] = (slot & ~std::uint64_t{0xFFFFFFFFu}) | child;
                return Placed::replaced;
            }
        }
        if (d > distance_mask) {
            return Placed::no_room;
        }
        // The run from s on moves one slot further from its homes.
        std::size_t end = s;
        for (; end < slots.size() && slots[end] != 0; ++end) {
            if ((static_cast<std::uint32_t>(slots[end] >> 32) & distance_mask) == distance_mask) {
                return Placed::no_room;
            }
        }
        if (end == slots.size()) {
            return Placed::no_room;
        }
        for (std::size_t i = end; i > s; --i) {
            slots[i] = slots[i - 1] + one_step;
        }
        slots[s] = (static_cast<std::uint64_t>(probe.tag | d) << 32) | child;
        return Placed::added;
    }

    // The key layout for a table of homes: the current one while every key
    // met fits it with a bit to spare for parents, else the widest parents
    // the slot's remainder allows (no key fits when not even the items do).
    // While the table is small it also takes the widest parents as soon as
    // the remainder allows more: a search whose parents are few (most nodes
    // leaves) would otherwise outgrow its parent bits only when the table is
    // huge, and re-mixing it then writes every key at random.
    [[nodiscard]] LinkKey key_for(std::size_t homes) const {
        const auto parents = static_cast<unsigned>(std::bit_width(largest_dense_));
        const auto items = static_cast<unsigned>(std::bit_width(largest_item_));
        const unsigned budget = key_budget(homes);
        const unsigned p = key_.parent_bits();
        const bool widest = p >= 32 || homes > widening_homes || p + key_.item_bits() >= budget;
        if (key_.width() != 0 && key_.width() <= budget && key_.item_bits() >= items &&
            (p >= 32 || p > parents) && widest) {
            return key_;
        }
        // One bit to spare for items too: a feature met late need not wait.
        const unsigned item_bits = std::min(items + 1, 32u);
        if (item_bits >= budget) {
            return {};
        }
        return {std::min(32u, budget - item_bits), item_bits};
    }

    void grow() {
        std::size_t homes = homes_ < 64 ? 64 : homes_ + homes_ / 2;
        std::vector<Link> left_over;
        for (;;) {
            // Homes below 2^32 keep every estimate of mixed() within reach.
            if (homes >= (std::size_t{1} << 32) - spare) {
                throw std::bad_alloc();
            }
            const LinkKey key = key_for(homes);
            const Shape shape(homes, key);
            Slots fresh(homes + spare);
            move_into(fresh, shape, key, left_over);
            slots_ = std::move(fresh);
            homes_ = homes;
            key_ = key;
            shape_ = shape;
            if (left_over.empty()) {
                return;
            }
            // Never seen in practice: a run of keys longer than a slot can
            // say. Those keys wait aside for a larger table.
            homes += homes / 2;
        }
    }

    // Moves every key of slots_, of the side map and of left_over into fresh,
    // front to back for slots_: keys come in the order of their mixes, so
    // under the same key layout the writes move forward too, and each
    // consumed stretch of slots_ goes back to the system. left_over ends
    // holding the keys that found no slot.
    void move_into(Slots& fresh, const Shape& shape, const LinkKey& key, std::vector<Link>& left_over) {
        std::vector<Link> failed;
        const bool same_key = key == key_;
        const auto add = [&](const Link& link) {
            if (!key.fits(link.parent, link.item)) {
                wide_.insert_or_assign(wide_key(link.parent, link.item), link.child);
            } else if (place(fresh, shape.probe(key.spread(link.parent, link.item)), link.child) == Placed::no_room) {
                failed.push_back(link);
            }
        };
        constexpr std::size_t chunk = (std::size_t{2} << 20) / sizeof(std::uint64_t);
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            const std::uint64_t slot = slots_[s];
            if (slot != 0) {
                const std::size_t home = s - (static_cast<std::uint32_t>(slot >> 32) & distance_mask);
                const std::uint64_t mixed = shape_.mixed(home, slot);
                const auto child = static_cast<std::uint32_t>(slot);
                if (same_key) {
                    if (place(fresh, shape.probe(mixed), child) == Placed::no_room) {
                        const auto [parent, item] = key_.unspread(mixed);
                        failed.push_back({parent, item, child});
                    }
                } else {
                    const auto [parent, item] = key_.unspread(mixed);
                    add({parent, item, child});
                }
            }
            if ((s + 1) % chunk == 0) {
                platform::release_pages(slots_.data() + (s + 1 - chunk), chunk * sizeof(std::uint64_t));
            }
        }
        // Keys of the side map that the new layout takes leave it.
        for (auto it = wide_.begin(); it != wide_.end();) {
            const std::uint64_t parent = it->first >> 32;
            const std::uint64_t item = it->first & 0xFFFFFFFFu;
            if (key.fits(parent, item)) {
                const Link link{parent, item, it->second};
                it = wide_.erase(it);
                add(link);
            } else {
                ++it;
            }
        }
        for (const Link& link : left_over) {
            add(link);
        }
        left_over = std::move(failed);
    }

    Slots slots_;
    std::size_t homes_ = 0;
    std::size_t size_ = 0;
    LinkKey key_;
    Shape shape_;
    // Keys wider than key_ allows.
    std::unordered_map<std::uint64_t, std::uint32_t> wide_;
    std::uint64_t largest_dense_ = 0;
    std::uint64_t largest_item_ = 0;
};

}  // namespace quorra::caching::trie
