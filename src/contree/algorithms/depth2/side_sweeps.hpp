// The hot loops of the depth-2 solver. A point of a node is a packed tag:
// its value rank among the node's points (in the feature at hand) shifted
// left by `shift` bits, and its class in the low bits. Two points of a side
// that follow each other in value order can be cut apart exactly when their
// ranks differ. For each root candidate every second-level feature's points
// are first split into the two sides (branch-free, keeping the order), then
// each side is scanned for its best cut.
//
// A side's scan only needs the best score (rows classified right) of a
// cut, not where it lies: moving one point across a cut changes its score by
// at most one, so the best score is the largest over the valid cuts, and the
// tree itself is rebuilt by side_split.hpp only when the candidate improves
// the node. With two classes the score of a cut is
// max(t0, t1, t1 + d, t0 - d), d being (class 0 - class 1) below the cut,
// so a scan keeps the largest and smallest d over the valid cuts.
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

// The best score of a two-class side of `size` points (tags in order, shift
// 1) over the cuts that leave `m` (at least 1) points on each part, or
// `best` when no cut beats it. t0 and t1 are the side's class totals.
template <class Tag>
[[nodiscard]] std::int64_t best_two_class(const Tag* tags, std::uint64_t size, std::uint64_t m, std::int64_t t0,
                                          std::int64_t t1, std::int64_t best) {
    if (size < 2 * m) {
        return best;
    }
    std::int64_t d = 0;
    for (std::uint64_t i = 0; i < m; ++i) {
        d += 1 - 2 * static_cast<std::int64_t>(tags[i] & 1U);
    }
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t last = size - m;
    Tag previous = tags[m - 1];
    std::uint64_t any = 0;
    // Masks rather than conditions, which compilers turn into branches that
    // the data defeats.
    for (std::uint64_t i = m; i <= last; ++i) {
        const Tag tag = tags[i];
        const auto valid = static_cast<std::uint64_t>(((tag ^ previous) >> 1) != 0);
        const auto mask = static_cast<std::int64_t>(std::uint64_t{0} - valid);
        any |= valid;
        const std::int64_t up = (d & mask) | (std::numeric_limits<std::int64_t>::min() & ~mask);
        const std::int64_t down = (d & mask) | (std::numeric_limits<std::int64_t>::max() & ~mask);
        high = up > high ? up : high;
        low = down < low ? down : low;
        d += 1 - 2 * static_cast<std::int64_t>(tag & 1U);
        previous = tag;
    }
    if (any == 0) {
        return best;
    }
    return std::max({best, t1 + high, t0 - low});
}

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

#if defined(__SSE4_1__)
// best_any_class for at most 8 classes and sides below 2^16 points. The
// class counts below the cut live in eight 16-bit lanes of a register, so
// adding a point is one vector add rather than a store that the next point
// of the same class must wait for; a scored cut reads its largest count
// below and above with the instruction that finds the smallest lane (of the
// complemented counts: ~(total - below) = below + ~total).
inline constexpr std::uint64_t few_classes = 8;

template <class Tag, class Count>
[[nodiscard]] std::int64_t best_few_classes(const Tag* tags, std::uint64_t size, std::uint64_t m, unsigned shift,
                                            const Count* total, std::uint64_t classes, std::int64_t best) {
    if (size < 2 * m || best >= static_cast<std::int64_t>(size)) {
        return best;
    }
    alignas(16) std::uint16_t lanes[8] = {};
    for (std::uint64_t c = 0; c < classes; ++c) {
        lanes[c] = static_cast<std::uint16_t>(total[c]);
    }
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i not_total = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)), ones);
    alignas(16) static constexpr std::uint16_t unit[8][8] = {
        {1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1}};
    const Tag class_mask = (Tag{1} << shift) - 1;
    auto add = [&](__m128i below, Tag tag) {
        return _mm_add_epi16(below, _mm_load_si128(reinterpret_cast<const __m128i*>(unit[tag & class_mask])));
    };
    __m128i below = _mm_setzero_si128();
    for (std::uint64_t i = 0; i < m; ++i) {
        below = add(below, tags[i]);
    }
    const std::uint64_t last = size - m;
    std::uint64_t next = m;  // the first cut that could beat the best
    for (std::uint64_t i = m; i <= last; ++i) {
        const Tag tag = tags[i];
        if (i >= next && ((tag ^ tags[i - 1]) >> shift) != 0) {
            const auto a = 0xffff - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(below, ones))) & 0xffff);
            const auto b = 0xffff - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_add_epi16(below, not_total))) & 0xffff);
            const std::int64_t score = std::int64_t{a} + std::int64_t{b};
            if (score > best) {
                best = score;
                if (best >= static_cast<std::int64_t>(size)) {
                    break;
                }
            }
            if (static_cast<std::uint64_t>(b) == size - i) {
                break;
            }
            next = i + static_cast<std::uint64_t>(best - score) + 1;
            if (next > last) {
                break;
            }
        }
        below = add(below, tag);
    }
    return best;
}
#endif

}  // namespace contree::algorithms::depth2::sweeps
