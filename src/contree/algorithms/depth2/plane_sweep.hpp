// The sweeps of a side with a few classes (up to `plane_classes`), word by
// word over bit planes rather than point by point. In a second-level
// feature's value order a node keeps one bit plane per class (bit k set when
// the point at entry k is of that class) and a change plane (bit k set when
// the point's rank differs from the one before it); a root candidate gives
// each side a mask over the same order. A side's class counts below any of
// its points are then popcounts of plane & mask words.
//
// The scan does what best_any_class (side_sweeps.hpp) does, cut for cut:
// after a cut that scores k below the best the next k cuts are not scored,
// so between two scored cuts the counts only need to be carried forward,
// 64 points at a time. The first cut at or after side point i that splits
// two ranks lies just below the first side point at or after the first rank
// change past side point i - 1.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace contree::algorithms::depth2::sweeps {

// A scan pays a popcount per class for each word it passes, so past a few
// dozen classes the point-by-point scan is cheaper; the cursor's counts are
// sized by this, and a class fits the byte that builds the planes (the
// padding's byte, 0xff, is no class).
inline constexpr std::uint64_t plane_classes = 32;

[[nodiscard]] inline std::uint64_t bits_below(unsigned bit) { return (std::uint64_t{1} << bit) - 1; }

// select_in_byte[x][r]: the position of the r-th (from 0) set bit of byte
// x (0 past its last).
inline constexpr auto select_in_byte = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((x >> bit & 1U) != 0) {
                table[x][r++] = static_cast<std::uint8_t>(bit);
            }
        }
    }
    return table;
}();

// The position of the r-th (from 0) set bit of x, which has more than r.
// Without branches, which the data would defeat: the byte holding it is
// the number of bytes whose running count stays at or below r.
[[nodiscard]] inline unsigned select_bit(std::uint64_t x, std::uint64_t r) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t s = x - ((x >> 1) & 0x5555555555555555ULL);
    s = (s & 0x3333333333333333ULL) + ((s >> 2) & 0x3333333333333333ULL);
    s = (s + (s >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    const std::uint64_t running = s * ones;  // byte k: the set bits of bytes 0 to k
    const auto byte = static_cast<unsigned>(std::popcount(((r * ones | highs) - running) & highs));
    const std::uint64_t before = ((running << 8) >> (8 * byte)) & 0xffU;
    return 8 * byte + select_in_byte[(x >> (8 * byte)) & 0xffU][r - before];
}

// A feature's class planes from its points' classes (one byte each, in the
// feature's order, padded to whole words with a byte no class has): word w
// of class c's plane goes to planes[w * classes + c].
inline void class_planes(const std::uint8_t* labels, std::uint64_t words, std::uint64_t classes,
                         std::uint64_t* planes) {
    for (std::uint64_t w = 0; w < words; ++w) {
        const std::uint8_t* at = labels + w * 64;
        std::uint64_t* out = planes + w * classes;
#if defined(__SSE2__)
        __m128i chunks[4];
        for (unsigned j = 0; j < 4; ++j) {
            chunks[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * j));
        }
        for (std::uint64_t c = 0; c < classes; ++c) {
            const __m128i label = _mm_set1_epi8(static_cast<char>(c));
            std::uint64_t word = 0;
            for (unsigned j = 0; j < 4; ++j) {
                const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunks[j], label)));
                word |= static_cast<std::uint64_t>(bits) << (16 * j);
            }
            out[c] = word;
        }
#else
        for (std::uint64_t c = 0; c < classes; ++c) {
            std::uint64_t word = 0;
            for (unsigned j = 0; j < 64; ++j) {
                word |= static_cast<std::uint64_t>(at[j] == c) << j;
            }
            out[c] = word;
        }
#endif
    }
}

// A walk over one side's points in a feature's order: `base` points and
// `below[c]` of each class lie in the words before `word`.
class PlaneCursor {
public:
    PlaneCursor(const std::uint64_t* mask, const std::uint64_t* planes, std::uint64_t classes)
        : mask_(mask), planes_(planes), classes_(classes) {
        std::fill(below_, below_ + classes, std::uint64_t{0});
    }

    // The position of side point i (it exists).
    std::uint64_t seek_index(std::uint64_t i) {
        for (;;) {
            const auto in_word = static_cast<std::uint64_t>(std::popcount(mask_[word_]));
            if (base_ + in_word > i) {
                return word_ * 64 + select_bit(mask_[word_], i - base_);
            }
            absorb();
        }
    }

    // The first side point at or after position q, as (its index, its
    // position); false when there is none among the `words` words.
    bool seek_position(std::uint64_t q, std::uint64_t words, std::uint64_t& index, std::uint64_t& position) {
        const std::uint64_t target = q / 64;
        if (target >= words) {
            return false;
        }
        while (word_ < target) {
            absorb();
        }
        std::uint64_t bits = mask_[word_] & ~bits_below(static_cast<unsigned>(q % 64));
        while (bits == 0) {
            absorb();
            if (word_ == words) {
                return false;
            }
            bits = mask_[word_];
        }
        const auto bit = static_cast<unsigned>(std::countr_zero(bits));
        index = base_ + static_cast<std::uint64_t>(std::popcount(mask_[word_] & bits_below(bit)));
        position = word_ * 64 + bit;
        return true;
    }

    // The side's count of class c below `position` (in the cursor's word).
    [[nodiscard]] std::uint64_t below(std::uint64_t c, std::uint64_t position) const {
        const std::uint64_t part = mask_[word_] & bits_below(static_cast<unsigned>(position % 64));
        return below_[c] + static_cast<std::uint64_t>(std::popcount(planes_[word_ * classes_ + c] & part));
    }

private:
    void absorb() {
        const std::uint64_t m = mask_[word_];
        if (m != 0) {
            const std::uint64_t* p = planes_ + word_ * classes_;
            for (std::uint64_t c = 0; c < classes_; ++c) {
                below_[c] += static_cast<std::uint64_t>(std::popcount(p[c] & m));
            }
            base_ += static_cast<std::uint64_t>(std::popcount(m));
        }
        ++word_;
    }

    const std::uint64_t* mask_;
    const std::uint64_t* planes_;
    std::uint64_t classes_;
    std::uint64_t word_ = 0;
    std::uint64_t base_ = 0;
    std::uint64_t below_[plane_classes];
};

// The first rank change after `position` (bit set in `change`), or false.
[[nodiscard]] inline bool next_change(const std::uint64_t* change, std::uint64_t words, std::uint64_t position,
                                      std::uint64_t& found) {
    std::uint64_t w = (position + 1) / 64;
    if (w >= words) {
        return false;
    }
    std::uint64_t bits = change[w] & ~bits_below(static_cast<unsigned>((position + 1) % 64));
    while (bits == 0) {
        if (++w == words) {
            return false;
        }
        bits = change[w];
    }
    found = w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
    return true;
}

// Where a scan last raised its best score: the side point just above the
// cut (its index and position) and the side's class counts below it.
struct PlaneCut {
    std::uint64_t index = 0;
    std::uint64_t position = 0;
    std::uint64_t below[plane_classes] = {};
};

// The best score of a side of `size` points (its mask over the feature's
// `words` words) over the cuts that leave `m` (at least 1) points on each
// part, or `best` when none beats it. `planes` holds the feature's class
// planes word by word (classes of them per word), `change` its change
// plane, `total` the side's class totals. With a `found`, each raise of the
// best is recorded there, so it ends holding the first cut that reaches the
// best score.
template <class Count>
[[nodiscard]] std::int64_t best_from_planes(const std::uint64_t* mask, const std::uint64_t* planes,
                                            const std::uint64_t* change, std::uint64_t words, std::uint64_t size,
                                            std::uint64_t m, const Count* total, std::uint64_t classes,
                                            std::int64_t best, PlaneCut* found = nullptr) {
    if (size < 2 * m || best >= static_cast<std::int64_t>(size)) {
        return best;
    }
    PlaneCursor cursor(mask, planes, classes);
    const std::uint64_t last = size - m;
    std::uint64_t i = m;  // the first cut that could beat the best
    // The side point just above the last scored cut (none yet): often the
    // one below the next cut to look at.
    std::uint64_t scored = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t scored_at = 0;
    for (;;) {
        const std::uint64_t previous = i - 1 == scored ? scored_at : cursor.seek_index(i - 1);
        std::uint64_t q = 0;
        if (!next_change(change, words, previous, q)) {
            break;
        }
        std::uint64_t j = 0;
        std::uint64_t at = 0;
        if (!cursor.seek_position(q, words, j, at) || j > last) {
            break;
        }
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        for (std::uint64_t c = 0; c < classes; ++c) {
            const std::uint64_t lower = cursor.below(c, at);
            a = std::max(a, lower);
            b = std::max(b, static_cast<std::uint64_t>(total[c]) - lower);
        }
        const auto score = static_cast<std::int64_t>(a + b);
        scored = j;
        scored_at = at;
        if (score > best) {
            best = score;
            if (found != nullptr) {
                found->index = j;
                found->position = at;
                for (std::uint64_t c = 0; c < classes; ++c) {
                    found->below[c] = cursor.below(c, at);
                }
            }
            if (best >= static_cast<std::int64_t>(size)) {
                break;
            }
        }
        if (b == size - j) {
            break;
        }
        i = j + static_cast<std::uint64_t>(best - score) + 1;
        if (i > last) {
            break;
        }
    }
    return best;
}

// The position of the last set bit of `mask` before `position` (there is
// one).
[[nodiscard]] inline std::uint64_t previous_bit(const std::uint64_t* mask, std::uint64_t position) {
    std::uint64_t w = position / 64;
    std::uint64_t bits = mask[w] & bits_below(static_cast<unsigned>(position % 64));
    while (bits == 0) {
        bits = mask[--w];
    }
    return w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(bits));
}

}  // namespace contree::algorithms::depth2::sweeps
