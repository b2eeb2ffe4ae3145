// The reversible set of covered rows. Rows sit in 64-bit words held in a
// reversible trail; `index` keeps the words that can still hold rows (the
// active words) in its first `limit` positions, so a restriction visits only
// those and drops a word it empties by one swap. Undo restores only the
// cells that changed; the swaps inside `index` are never undone, which is
// harmless because a restored limit re-activates every swapped-out word.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/reversible_trail.hpp"
#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/reversible_cover/shallow_bitset.hpp"

namespace quorra::cover::reversible_cover {

class SparseBitset {
public:
    using Word = std::uint64_t;

    // Every one of the n rows covered; the trail holds only its own level.
    explicit SparseBitset(std::uint64_t n_rows);

    // Covered rows, summed in 32 bits.
    [[nodiscard]] std::uint64_t count() const;

    // Covered rows that are also set in `mask` (or clear in it when `value`
    // is false), summed in 32 bits; nothing changes.
    [[nodiscard]] std::uint64_t count_and(const bitsets::Bitset& mask, bool value) const;

    // Saves a level, then keeps only the covered rows set in `mask` (clear in
    // it when `value` is false); returns the new count, summed in 32 bits.
    std::uint64_t intersect(const bitsets::Bitset& mask, bool value);

    // Saves a level without changing the rows.
    void save_level() { manager_.save_level(); }

    // Closes the latest level: rows and limit as they were at its save.
    void restore_level() { manager_.restore_level(); }

    // One count per bitset, in order: covered rows also set in it (64-bit
    // sums). An empty sequence gives an empty result.
    [[nodiscard]] std::vector<std::uint64_t> count_intersect_with_many(std::span<const bitsets::Bitset> bitsets) const;

    // As count_intersect_with_many, into a caller's vector (cleared first).
    void count_intersect_into(std::span<const bitsets::Bitset> bitsets, std::vector<std::uint64_t>& out) const;

    // As count_intersect_into over the rows that intersect(mask, value)
    // would keep, and returns their number (summed in 32 bits, as intersect
    // does); nothing changes. One pass over the active words serves the row
    // count and every class count, and no level is saved.
    std::uint64_t count_and_intersect_into(const bitsets::Bitset& mask, bool value,
                                           std::span<const bitsets::Bitset> bitsets,
                                           std::vector<std::uint64_t>& out) const;

    // All words in word order, inactive ones as 0.
    [[nodiscard]] ShallowBitset active_words() const;

    // As active_words, over `out` (its earlier contents dropped, its storage
    // reused); returns the rows written, summed in 64 bits.
    std::uint64_t active_words_into(ShallowBitset& out) const;

    // (rows covered now but not in the snapshot, rows in the snapshot but not
    // covered now) over the words both have, summed in 64 bits.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> sub(const ShallowBitset& snapshot) const;

    // Covered rows that are also set in `snapshot`, summed in 64 bits over
    // the active words only; the snapshot needs a word per cover word. With
    // the snapshot's own row count kept aside, its rows the cover lacks are
    // that count less this, without a pass over the whole snapshot.
    [[nodiscard]] std::uint64_t count_shared(const ShallowBitset& snapshot) const;

    // As count_shared for the rows that intersect(mask, false) and
    // intersect(mask, true) would keep, in this order, in one pass and
    // without changing anything.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> count_shared_split(const ShallowBitset& snapshot,
                                                                           const bitsets::Bitset& mask) const;
    friend std::pair<std::uint64_t, std::uint64_t> operator-(const SparseBitset& rows, const ShallowBitset& snapshot) {
        return rows.sub(snapshot);
    }

    [[nodiscard]] std::size_t word_count() const { return index_.size(); }
    [[nodiscard]] std::size_t limit() const { return static_cast<std::size_t>(manager_.get(limit_)); }
    // Word numbers, active ones first; the order changes with every restriction.
    [[nodiscard]] std::span<const std::uint64_t> index() const { return index_; }
    // Current value of word w (stale when w is inactive).
    [[nodiscard]] Word word(std::size_t w) const { return manager_.get(first_word_ + w); }
    [[nodiscard]] const platform::ReversibleTrail& manager() const { return manager_; }

private:
    std::vector<std::uint64_t> index_;
    platform::ReversibleTrail manager_;
    platform::ReversibleTrail::Handle limit_;
    // Words occupy consecutive cells: word w is the cell first_word_ + w.
    platform::ReversibleTrail::Handle first_word_ = 0;
};

}  // namespace quorra::cover::reversible_cover
