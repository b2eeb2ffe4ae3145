// Groups candidates by a fingerprint of their parts (a sum over the active
// words, so the order of the cover's words does not matter), and confirms
// every fingerprint match word by word.
#include "quorra/algorithms/optimal/depth2/distinct_splits.hpp"

#include <algorithm>
#include <bit>

namespace quorra::algorithms::optimal::depth2 {

namespace {

// Every step is invertible (xor with a right shift, multiply by an odd constant), so different
// sums keep different keys. The scrambling matters because the table picks a slot from the low
// bits of the key alone.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

bool DistinctSplits::same_parts(const cover::Cover& cover, std::uint64_t a, std::uint64_t b, bool swapped) const {
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto words_a = cover.attributes()[a].words();
    const auto words_b = cover.attributes()[b].words();
    for (std::size_t p = 0; p < limit; ++p) {
        const auto w = static_cast<std::size_t>(index[p]);
        const std::uint64_t covered = rows.word(w);
        const std::uint64_t x = words_a[w] & covered;
        // The complement comes before the mask, so rows outside the cover drop out on both sides.
        // With covered 0111, a = 0001 and b = 1110, swapped gives ~b & covered = 0001, a match.
        const std::uint64_t y = (swapped ? ~words_b[w] : words_b[w]) & covered;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Duplicates stay separate here. The hash table, fingerprints and orientations are left as they
// were, since group() resets them before use.
void DistinctSplits::keep_all(std::span<const std::uint64_t> candidates) {
    distinct_.assign(candidates.begin(), candidates.end());
    classes_.clear();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        classes_.push_back({static_cast<std::uint32_t>(i), false, true});
    }
}

void DistinctSplits::group(const cover::Cover& cover, std::span<const std::uint64_t> candidates) {
    const std::size_t k = candidates.size();
    distinct_.clear();
    classes_.clear();
    fingerprints_.clear();
    flipped_.clear();
    // A power of two lets the mask replace a modulo, and at least 2k slots keep the table half
    // empty or better, so each probe loop meets a 0 and ends. For k = 20 this gives 64.
    const std::size_t n_slots = std::bit_ceil(std::max<std::size_t>(2 * k, 16));
    slots_.assign(n_slots, 0);
    const std::size_t mask = n_slots - 1;

    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    // Each candidate is read in the orientation that puts the first covered
    // row on its value-0 side, so that a test and its negation read alike.
    std::size_t pivot_word = 0;
    std::uint64_t pivot_bit = 0;
    bool any_row = false;
    for (std::size_t p = 0; p < limit; ++p) {
        const auto w = static_cast<std::size_t>(index[p]);
        const std::uint64_t covered = rows.word(w);
        // The lowest word index wins, not the first one listed, so the orientation does not depend
        // on the order of the active words.
        if (covered != 0 && (!any_row || w < pivot_word)) {
            pivot_word = w;
            // Isolates the lowest set bit: 0110 gives 0010.
            pivot_bit = covered & (~covered + 1);
            any_row = true;
        }
    }
    for (const std::uint64_t a : candidates) {
        const auto words = cover.attributes()[a].words();
        // Without a covered row nothing is flipped, every sum is 0 and all candidates fall into
        // one group.
        const bool flipped = any_row && (words[pivot_word] & pivot_bit) != 0;
        const std::uint64_t flip = flipped ? ~std::uint64_t{0} : 0;
        // A linear fingerprint, one multiply per word: collisions only cost
        // a comparison.
        std::uint64_t sum = 0;
        for (std::size_t p = 0; p < limit; ++p) {
            const auto w = static_cast<std::size_t>(index[p]);
            // The weight ties a pattern to its word, and being odd it loses no bits when the
            // product wraps modulo 2^64.
            sum += ((words[w] ^ flip) & rows.word(w)) * (2 * static_cast<std::uint64_t>(w) + 1);
        }
        const std::uint64_t key = mix(sum);
        bool found = false;
        for (std::size_t s = key & mask; slots_[s] != 0; s = (s + 1) & mask) {
            const std::uint32_t d = slots_[s] - 1;
            // Two candidates both read negated agree directly; only differing orientations mean
            // swapped parts.
            const bool swapped = flipped != flipped_[d];
            if (fingerprints_[d] == key && same_parts(cover, a, distinct_[d], swapped)) {
                classes_.push_back({d, swapped, false});
                found = true;
                break;
            }
        }
        if (found) {
            continue;
        }
        const auto d = static_cast<std::uint32_t>(distinct_.size());
        distinct_.push_back(a);
        fingerprints_.push_back(key);
        flipped_.push_back(flipped);
        classes_.push_back({d, false, true});
        // Nothing is ever removed from the table, so the first free slot from here is where the
        // failed lookup ended, and later lookups reach it.
        std::size_t s = key & mask;
        while (slots_[s] != 0) {
            s = (s + 1) & mask;
        }
        slots_[s] = d + 1;
    }
}

}  // namespace quorra::algorithms::optimal::depth2
