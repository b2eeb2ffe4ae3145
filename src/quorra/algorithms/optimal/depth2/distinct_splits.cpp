// Groups candidates by fingerprints of their two parts (sums of one mixed
// value per active word, so the order of the cover's words does not
// matter), and confirms every fingerprint match word by word, so that a
// collision only costs a comparison.
#include "quorra/algorithms/optimal/depth2/distinct_splits.hpp"

#include <algorithm>
#include <bit>

namespace quorra::algorithms::optimal::depth2 {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

std::uint64_t mix_word(std::uint64_t w, std::uint64_t bits) { return mix(bits ^ mix(w + 0x9E3779B97F4A7C15ULL)); }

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
        const std::uint64_t y = (swapped ? ~words_b[w] : words_b[w]) & covered;
        if (x != y) {
            return false;
        }
    }
    return true;
}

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
    const std::size_t n_slots = std::bit_ceil(std::max<std::size_t>(2 * k, 16));
    slots_.assign(n_slots, 0);
    const std::size_t mask = n_slots - 1;

    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    for (const std::uint64_t a : candidates) {
        const auto words = cover.attributes()[a].words();
        std::uint64_t ones = 0;
        std::uint64_t zeros = 0;
        for (std::size_t p = 0; p < limit; ++p) {
            const auto w = static_cast<std::size_t>(index[p]);
            const std::uint64_t covered = rows.word(w);
            ones += mix_word(w, words[w] & covered);
            zeros += mix_word(w, ~words[w] & covered);
        }
        // A group is found by its first member's value-1 part: this
        // candidate's value-1 part (same values) or value-0 part (swapped).
        bool found = false;
        for (const bool swapped : {false, true}) {
            const std::uint64_t key = swapped ? zeros : ones;
            for (std::size_t s = key & mask; slots_[s] != 0; s = (s + 1) & mask) {
                const std::uint32_t d = slots_[s] - 1;
                if (fingerprints_[d] == key && same_parts(cover, a, distinct_[d], swapped)) {
                    classes_.push_back({d, swapped, false});
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
        if (found) {
            continue;
        }
        const auto d = static_cast<std::uint32_t>(distinct_.size());
        distinct_.push_back(a);
        fingerprints_.push_back(ones);
        classes_.push_back({d, false, true});
        std::size_t s = ones & mask;
        while (slots_[s] != 0) {
            s = (s + 1) & mask;
        }
        slots_[s] = d + 1;
    }
}

}  // namespace quorra::algorithms::optimal::depth2
