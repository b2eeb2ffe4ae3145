// The sweeps of a side with many classes (more than plane_sweep.hpp
// takes). A point of a node is a packed tag: its value rank among the
// node's points (in the feature at hand) shifted left by `shift` bits, and
// its class in the low bits. Two points of a side that follow each other in
// value order can be cut apart exactly when their ranks differ. For each
// root candidate every second-level feature's points are first split into
// the two sides (branch-free, keeping the order), then each side is scanned
// for its best cut.
//
// A side's scan only needs the best score (rows classified right) of a
// cut, not where it lies: moving one point across a cut changes its score by
// at most one, so the best score is the largest over the valid cuts, and the
// tree itself is rebuilt by side_split.hpp only when the candidate improves
// the node.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace contree::algorithms::depth2::sweeps {

// Splits `n` points (keys and tags in one feature's order) into the points
// whose key is below `cut` (to `left`) and the others (to `right`), each
// keeping the order. Both outputs need room for one point more than they
// receive: every point is written to both, and only one of them advances
// (the side of a point is a coin toss to the branch predictor).
template <class Key, class Tag>
void split_sides(const Key* keys, const Tag* tags, std::uint64_t n, Key cut, Tag* left, Tag* right) {
    std::uint64_t at_left = 0;
    std::uint64_t at_right = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        const Tag tag = tags[k];
        const auto goes_right = static_cast<std::uint64_t>(keys[k] >= cut);
        left[at_left] = tag;
        right[at_right] = tag;
        at_left += 1 - goes_right;
        at_right += goes_right;
    }
}

#if defined(__SSE4_1__)
// split_sides for 32-bit keys below 2^31 and 32-bit tags, four points per
// step: the points of each side are packed to the front of a register by a
// byte shuffle chosen by the sides' 4-bit mask and stored unaligned. Both
// outputs need room for four points more than they receive.
inline void split_sides_packed(const std::uint32_t* keys, const std::uint32_t* tags, std::uint64_t n,
                               std::uint32_t cut, std::uint32_t* left, std::uint32_t* right) {
    // shuffles[mask]: the lanes whose bit is set, in order, then zeros.
    static const std::array<std::array<std::uint8_t, 16>, 16> shuffles = [] {
        std::array<std::array<std::uint8_t, 16>, 16> table{};
        for (unsigned mask = 0; mask < 16; ++mask) {
            unsigned out = 0;
            for (unsigned lane = 0; lane < 4; ++lane) {
                if ((mask >> lane & 1U) != 0) {
                    for (unsigned byte = 0; byte < 4; ++byte) {
                        table[mask][out * 4 + byte] = static_cast<std::uint8_t>(lane * 4 + byte);
                    }
                    ++out;
                }
            }
            for (unsigned byte = out * 4; byte < 16; ++byte) {
                table[mask][byte] = 0x80;
            }
        }
        return table;
    }();
    const __m128i cut_v = _mm_set1_epi32(static_cast<std::int32_t>(cut));
    std::uint64_t at_left = 0;
    std::uint64_t at_right = 0;
    std::uint64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + k));
        const __m128i tag = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + k));
        const auto goes_left = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(cut_v, key))));
        const unsigned goes_right = goes_left ^ 0xfU;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + at_left),
                         _mm_shuffle_epi8(tag, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles[goes_left].data()))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + at_right),
                         _mm_shuffle_epi8(tag, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles[goes_right].data()))));
        const auto lefts = static_cast<std::uint64_t>(std::popcount(goes_left));
        at_left += lefts;
        at_right += 4 - lefts;
    }
    for (; k < n; ++k) {
        const std::uint32_t tag = tags[k];
        const auto goes_right = static_cast<std::uint64_t>(keys[k] >= cut);
        left[at_left] = tag;
        right[at_right] = tag;
        at_left += 1 - goes_right;
        at_right += goes_right;
    }
}
#endif

// The best score of a side with any number of classes, as above. `total`
// holds its class totals, `below` is scratch of the same length. After a
// cut that scores k below the best, the next k cuts cannot beat it and are
// not scored; a pure upper part ends the scan, since moving its points down
// cannot raise the score.
template <class Tag, class Count>
[[nodiscard]] std::int64_t best_any_class(const Tag* tags, std::uint64_t size, std::uint64_t m, unsigned shift,
                                          const Count* total, Count* below, std::uint64_t classes, std::int64_t best) {
    if (size < 2 * m || best >= static_cast<std::int64_t>(size)) {
        return best;
    }
    const Tag class_mask = (Tag{1} << shift) - 1;
    std::fill(below, below + classes, Count{0});
    Count a = 0;  // the largest count below the cut
    for (std::uint64_t i = 0; i < m; ++i) {
        const Count c = ++below[tags[i] & class_mask];
        a = std::max(a, c);
    }
    const std::uint64_t last = size - m;
    std::uint64_t next = m;  // the first cut that could beat the best
    for (std::uint64_t i = m; i <= last; ++i) {
        const Tag tag = tags[i];
        if (i >= next && ((tag ^ tags[i - 1]) >> shift) != 0) {
            Count b = 0;
            for (std::uint64_t c = 0; c < classes; ++c) {
                b = std::max<Count>(b, total[c] - below[c]);
            }
            const std::int64_t score = static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b);
            if (score > best) {
                best = score;
                if (best >= static_cast<std::int64_t>(size)) {
                    break;
                }
            }
            if (b == size - i) {
                break;
            }
            next = i + static_cast<std::uint64_t>(best - score) + 1;
            if (next > last) {
                break;
            }
        }
        const Count c = ++below[tag & class_mask];
        a = std::max(a, c);
    }
    return best;
}

}  // namespace contree::algorithms::depth2::sweeps
