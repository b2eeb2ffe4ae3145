// The two-class sweep of one second-level feature for both sides of a root
// candidate at once, without splitting the points into the sides.
//
// A side's cut is valid when its two parts hold different value ranks; as
// ranks only grow along the order, the valid cuts of a side are exactly its
// points below each place where the rank changes in the node's whole order
// (with `m` points on each part). So one walk over the node's points keeps
// both sides' running (class 0 - class 1) difference d and, at every rank
// change, takes each side's largest and smallest d. With two classes the
// score of a cut is max(t0, t1, t1 + d, t0 - d), t0 and t1 being the side's
// class totals and d (class 0 - class 1) below the cut, so a side's best
// score is max(t0, t1, t1 + high, t0 - low). With m = 1 the
// empty and the full lower part need no test: both score the side's leaf.
//
// A point is one packed word: its entry in the root feature's order (left
// of the candidate when below the cut) in the low bits, then a bit set when
// its rank differs from the point before it, and its class in the top bit.
// Nodes of at most 16383 rows use 16-bit words, eight to a register (sixteen
// where the processor has AVX2, chosen when the program runs, since the
// build targets a baseline without it), others 32-bit words. A list is
// padded to a multiple of 16 with zero words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#if defined(__SSE4_1__) && defined(__x86_64__) && defined(__GNUC__)
#define CONTREE_AVX2_SWEEP 1
#include <immintrin.h>
#endif

namespace contree::algorithms::depth2::sweeps {

inline constexpr std::uint32_t entry_bits = 0x3fffffffU;
inline constexpr std::uint32_t change_bit = 0x40000000U;
inline constexpr std::uint32_t class_bit = 0x80000000U;
inline constexpr std::uint16_t narrow_entry_bits = 0x3fffU;
inline constexpr std::uint16_t narrow_change_bit = 0x4000U;
inline constexpr std::uint16_t narrow_class_bit = 0x8000U;

// The bits of a packed word of either width.
template <class Word>
struct Packing {
    static constexpr Word entries = sizeof(Word) == 2 ? narrow_entry_bits : entry_bits;
    static constexpr Word change = sizeof(Word) == 2 ? narrow_change_bit : change_bit;
    static constexpr Word label = sizeof(Word) == 2 ? narrow_class_bit : class_bit;
};

struct Extremes {
    std::int32_t high_left = std::numeric_limits<std::int32_t>::min();
    std::int32_t low_left = std::numeric_limits<std::int32_t>::max();
    std::int32_t high_right = std::numeric_limits<std::int32_t>::min();
    std::int32_t low_right = std::numeric_limits<std::int32_t>::max();
};

// The side's best score from its extremes (the sentinels score below 0).
[[nodiscard]] inline std::int64_t two_class_best(std::int64_t best, std::int64_t t0, std::int64_t t1,
                                                 std::int32_t high, std::int32_t low) {
    return std::max({best, t1 + high, t0 - low});
}

// `padded` words (a multiple of 16), cut and sizes as above.
template <class Word>
[[nodiscard]] Extremes two_class_extremes_plain(const Word* words, std::uint64_t padded,
                                                       std::uint32_t cut, std::uint32_t m, std::uint32_t size_left,
                                                       std::uint32_t size_right) {
    Extremes e;
    std::int32_t d_left = 0;
    std::int32_t d_right = 0;
    std::int32_t below_left = 0;
    const auto lowest = static_cast<std::int32_t>(m);
    const auto top_left = static_cast<std::int32_t>(size_left) - lowest;
    const auto top_right = static_cast<std::int32_t>(size_right) - lowest;
    for (std::uint64_t k = 0; k < padded; ++k) {
        const Word w = words[k];
        const bool left = (w & Packing<Word>::entries) < cut;
        const std::int32_t s = (w & Packing<Word>::label) != 0 ? -1 : 1;
        if ((w & Packing<Word>::change) != 0) {
            const std::int32_t below_right = static_cast<std::int32_t>(k) - below_left;
            if (below_left >= lowest && below_left <= top_left) {
                e.high_left = std::max(e.high_left, d_left);
                e.low_left = std::min(e.low_left, d_left);
            }
            if (below_right >= lowest && below_right <= top_right) {
                e.high_right = std::max(e.high_right, d_right);
                e.low_right = std::min(e.low_right, d_right);
            }
        }
        d_left += left ? s : 0;
        d_right += left ? 0 : s;
        below_left += left ? 1 : 0;
    }
    return e;
}

#if defined(__SSE4_1__)
// Horizontal extremes of four 32-bit lanes.
[[nodiscard]] inline std::int32_t fold_max32(__m128i v) {
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, 0xb1));
    return _mm_cvtsi128_si32(v);
}

[[nodiscard]] inline std::int32_t fold_min32(__m128i v) {
    v = _mm_min_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_min_epi32(v, _mm_shuffle_epi32(v, 0xb1));
    return _mm_cvtsi128_si32(v);
}

// Four points per step: a prefix sum inside the register gives each lane
// the sides' d just below its point.
template <bool Ranged>
[[nodiscard]] inline Extremes two_class_extremes_sse(const std::uint32_t* words, std::uint64_t padded,
                                                     std::uint32_t cut, std::uint32_t m, std::uint32_t size_left,
                                                     std::uint32_t size_right) {
    const __m128i cut_v = _mm_set1_epi32(static_cast<std::int32_t>(cut));
    const __m128i entry_mask = _mm_set1_epi32(static_cast<std::int32_t>(entry_bits));
    const __m128i two = _mm_set1_epi32(2);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i lowest = _mm_set1_epi32(static_cast<std::int32_t>(m) - 1);
    const __m128i top_left = _mm_set1_epi32(static_cast<std::int32_t>(size_left - m) + 1);
    const __m128i top_right = _mm_set1_epi32(static_cast<std::int32_t>(size_right - m) + 1);
    const __m128i min_v = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m128i max_v = _mm_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    __m128i d_left = _mm_setzero_si128();
    __m128i d_right = _mm_setzero_si128();
    __m128i below_left = _mm_setzero_si128();
    __m128i high_left = min_v;
    __m128i low_left = max_v;
    __m128i high_right = min_v;
    __m128i low_right = max_v;
    for (std::uint64_t k = 0; k < padded; k += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + k));
        const __m128i left = _mm_cmpgt_epi32(cut_v, _mm_and_si128(w, entry_mask));
        const __m128i s = _mm_sub_epi32(one, _mm_and_si128(_mm_srli_epi32(w, 30), two));
        const __m128i s_left = _mm_and_si128(s, left);
        const __m128i s_right = _mm_andnot_si128(left, s);
        __m128i p_left = _mm_add_epi32(s_left, _mm_slli_si128(s_left, 4));
        p_left = _mm_add_epi32(p_left, _mm_slli_si128(p_left, 8));
        __m128i p_right = _mm_add_epi32(s_right, _mm_slli_si128(s_right, 4));
        p_right = _mm_add_epi32(p_right, _mm_slli_si128(p_right, 8));
        const __m128i at_left = _mm_sub_epi32(_mm_add_epi32(d_left, p_left), s_left);
        const __m128i at_right = _mm_sub_epi32(_mm_add_epi32(d_right, p_right), s_right);
        __m128i valid_left = _mm_srai_epi32(_mm_slli_epi32(w, 1), 31);
        __m128i valid_right = valid_left;
        if constexpr (Ranged) {
            const __m128i in_left = _mm_and_si128(left, one);
            __m128i c = _mm_add_epi32(in_left, _mm_slli_si128(in_left, 4));
            c = _mm_add_epi32(c, _mm_slli_si128(c, 8));
            const __m128i count_left = _mm_sub_epi32(_mm_add_epi32(below_left, c), in_left);
            const __m128i count_right = _mm_sub_epi32(lane, count_left);
            valid_left = _mm_and_si128(valid_left, _mm_and_si128(_mm_cmpgt_epi32(count_left, lowest),
                                                                 _mm_cmpgt_epi32(top_left, count_left)));
            valid_right = _mm_and_si128(valid_right, _mm_and_si128(_mm_cmpgt_epi32(count_right, lowest),
                                                                   _mm_cmpgt_epi32(top_right, count_right)));
            below_left = _mm_shuffle_epi32(_mm_add_epi32(below_left, c), 0xff);
            lane = _mm_add_epi32(lane, four);
        }
        high_left = _mm_max_epi32(high_left, _mm_blendv_epi8(min_v, at_left, valid_left));
        low_left = _mm_min_epi32(low_left, _mm_blendv_epi8(max_v, at_left, valid_left));
        high_right = _mm_max_epi32(high_right, _mm_blendv_epi8(min_v, at_right, valid_right));
        low_right = _mm_min_epi32(low_right, _mm_blendv_epi8(max_v, at_right, valid_right));
        d_left = _mm_shuffle_epi32(_mm_add_epi32(d_left, p_left), 0xff);
        d_right = _mm_shuffle_epi32(_mm_add_epi32(d_right, p_right), 0xff);
    }
    return Extremes{fold_max32(high_left), fold_min32(low_left), fold_max32(high_right), fold_min32(low_right)};
}
#endif

#if defined(__SSE4_1__)
// Horizontal extremes of eight 16-bit lanes (|d| stays below 16384, so a
// 16-bit sentinel left in place means no valid cut and widens to the 32-bit
// one).
[[nodiscard]] inline std::int32_t fold_max16(__m128i v) {
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, 0xb1));
    v = _mm_max_epi16(v, _mm_srli_epi32(v, 16));
    const auto value = static_cast<std::int16_t>(_mm_cvtsi128_si32(v) & 0xffff);
    return value == std::numeric_limits<std::int16_t>::min() ? std::numeric_limits<std::int32_t>::min()
                                                             : std::int32_t{value};
}

[[nodiscard]] inline std::int32_t fold_min16(__m128i v) {
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, 0xb1));
    v = _mm_min_epi16(v, _mm_srli_epi32(v, 16));
    const auto value = static_cast<std::int16_t>(_mm_cvtsi128_si32(v) & 0xffff);
    return value == std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                             : std::int32_t{value};
}

// Eight 16-bit points per step. `total` holds, per point, the whole node's
// (class 0 - class 1) just below it, so the right side's d is that minus the
// left side's.
template <bool Ranged>
[[nodiscard]] inline Extremes two_class_extremes_narrow(const std::uint16_t* words, const std::int16_t* total,
                                                        std::uint64_t padded, std::uint32_t cut, std::uint32_t m,
                                                        std::uint32_t size_left, std::uint32_t size_right) {
    const __m128i cut_v = _mm_set1_epi16(static_cast<std::int16_t>(cut));
    const __m128i entry_mask = _mm_set1_epi16(static_cast<std::int16_t>(narrow_entry_bits));
    const __m128i two = _mm_set1_epi16(2);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i lowest = _mm_set1_epi16(static_cast<std::int16_t>(m - 1));
    const __m128i top_left = _mm_set1_epi16(static_cast<std::int16_t>(static_cast<std::int32_t>(size_left - m) + 1));
    const __m128i top_right = _mm_set1_epi16(static_cast<std::int16_t>(static_cast<std::int32_t>(size_right - m) + 1));
    const __m128i min_v = _mm_set1_epi16(std::numeric_limits<std::int16_t>::min());
    const __m128i max_v = _mm_set1_epi16(std::numeric_limits<std::int16_t>::max());
    const __m128i last_lane = _mm_set1_epi16(0x0f0e);
    __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    __m128i d_left = _mm_setzero_si128();
    __m128i below_left = _mm_setzero_si128();
    __m128i high_left = min_v;
    __m128i low_left = max_v;
    __m128i high_right = min_v;
    __m128i low_right = max_v;
    for (std::uint64_t k = 0; k < padded; k += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + k));
        const __m128i whole = _mm_loadu_si128(reinterpret_cast<const __m128i*>(total + k));
        const __m128i left = _mm_cmpgt_epi16(cut_v, _mm_and_si128(w, entry_mask));
        const __m128i s = _mm_sub_epi16(one, _mm_and_si128(_mm_srli_epi16(w, 14), two));
        const __m128i s_left = _mm_and_si128(s, left);
        __m128i p = _mm_add_epi16(s_left, _mm_slli_si128(s_left, 2));
        p = _mm_add_epi16(p, _mm_slli_si128(p, 4));
        p = _mm_add_epi16(p, _mm_slli_si128(p, 8));
        const __m128i at_left = _mm_sub_epi16(_mm_add_epi16(d_left, p), s_left);
        const __m128i at_right = _mm_sub_epi16(whole, at_left);
        __m128i valid_left = _mm_srai_epi16(_mm_slli_epi16(w, 1), 15);
        __m128i valid_right = valid_left;
        if constexpr (Ranged) {
            const __m128i in_left = _mm_and_si128(left, one);
            __m128i c = _mm_add_epi16(in_left, _mm_slli_si128(in_left, 2));
            c = _mm_add_epi16(c, _mm_slli_si128(c, 4));
            c = _mm_add_epi16(c, _mm_slli_si128(c, 8));
            const __m128i count_left = _mm_sub_epi16(_mm_add_epi16(below_left, c), in_left);
            const __m128i count_right = _mm_sub_epi16(lane, count_left);
            valid_left = _mm_and_si128(valid_left, _mm_and_si128(_mm_cmpgt_epi16(count_left, lowest),
                                                                 _mm_cmpgt_epi16(top_left, count_left)));
            valid_right = _mm_and_si128(valid_right, _mm_and_si128(_mm_cmpgt_epi16(count_right, lowest),
                                                                   _mm_cmpgt_epi16(top_right, count_right)));
            below_left = _mm_shuffle_epi8(_mm_add_epi16(below_left, c), last_lane);
            lane = _mm_add_epi16(lane, eight);
        }
        high_left = _mm_max_epi16(high_left, _mm_blendv_epi8(min_v, at_left, valid_left));
        low_left = _mm_min_epi16(low_left, _mm_blendv_epi8(max_v, at_left, valid_left));
        high_right = _mm_max_epi16(high_right, _mm_blendv_epi8(min_v, at_right, valid_right));
        low_right = _mm_min_epi16(low_right, _mm_blendv_epi8(max_v, at_right, valid_right));
        d_left = _mm_shuffle_epi8(_mm_add_epi16(d_left, p), last_lane);
    }
    return Extremes{fold_max16(high_left), fold_min16(low_left), fold_max16(high_right), fold_min16(low_right)};
}
#endif

#if defined(CONTREE_AVX2_SWEEP)
[[nodiscard]] inline bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2") != 0;
    return yes;
}

// Lane k gets the sum of lanes 0 to k (`last_lane` picks each half's top
// lane).
__attribute__((target("avx2"))) inline __m256i prefix16_avx2(__m256i x, __m256i last_lane) {
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
    return _mm256_add_epi16(x, _mm256_shuffle_epi8(_mm256_permute2x128_si256(x, x, 0x08), last_lane));
}

// Every lane gets lane 15.
__attribute__((target("avx2"))) inline __m256i last16_avx2(__m256i x, __m256i last_lane) {
    return _mm256_shuffle_epi8(_mm256_permute2x128_si256(x, x, 0x11), last_lane);
}

__attribute__((target("avx2"))) inline __m128i halves_max16_avx2(__m256i v) {
    return _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) inline __m128i halves_min16_avx2(__m256i v) {
    return _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// two_class_extremes_narrow with sixteen points per step. The in-register
// prefix sums run in each 128-bit half; the low half's total is then added
// to the high half.
template <bool Ranged>
__attribute__((target("avx2"))) [[nodiscard]] inline Extremes two_class_extremes_narrow_avx2(
    const std::uint16_t* words, const std::int16_t* total, std::uint64_t padded, std::uint32_t cut, std::uint32_t m,
    std::uint32_t size_left, std::uint32_t size_right) {
    const __m256i cut_v = _mm256_set1_epi16(static_cast<std::int16_t>(cut));
    const __m256i entry_mask = _mm256_set1_epi16(static_cast<std::int16_t>(narrow_entry_bits));
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i lowest = _mm256_set1_epi16(static_cast<std::int16_t>(m - 1));
    const __m256i top_left =
        _mm256_set1_epi16(static_cast<std::int16_t>(static_cast<std::int32_t>(size_left - m) + 1));
    const __m256i top_right =
        _mm256_set1_epi16(static_cast<std::int16_t>(static_cast<std::int32_t>(size_right - m) + 1));
    const __m256i min_v = _mm256_set1_epi16(std::numeric_limits<std::int16_t>::min());
    const __m256i max_v = _mm256_set1_epi16(std::numeric_limits<std::int16_t>::max());
    const __m256i last_lane = _mm256_set1_epi16(0x0f0e);
    const __m256i sixteen = _mm256_set1_epi16(16);
    __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i d_left = _mm256_setzero_si256();
    __m256i below_left = _mm256_setzero_si256();
    __m256i high_left = min_v;
    __m256i low_left = max_v;
    __m256i high_right = min_v;
    __m256i low_right = max_v;
    for (std::uint64_t k = 0; k < padded; k += 16) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
        const __m256i whole = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(total + k));
        const __m256i left = _mm256_cmpgt_epi16(cut_v, _mm256_and_si256(w, entry_mask));
        const __m256i s = _mm256_sub_epi16(one, _mm256_and_si256(_mm256_srli_epi16(w, 14), two));
        const __m256i s_left = _mm256_and_si256(s, left);
        const __m256i p = prefix16_avx2(s_left, last_lane);
        const __m256i at_left = _mm256_sub_epi16(_mm256_add_epi16(d_left, p), s_left);
        const __m256i at_right = _mm256_sub_epi16(whole, at_left);
        __m256i valid_left = _mm256_srai_epi16(_mm256_slli_epi16(w, 1), 15);
        __m256i valid_right = valid_left;
        if constexpr (Ranged) {
            const __m256i in_left = _mm256_and_si256(left, one);
            const __m256i c = prefix16_avx2(in_left, last_lane);
            const __m256i count_left = _mm256_sub_epi16(_mm256_add_epi16(below_left, c), in_left);
            const __m256i count_right = _mm256_sub_epi16(lane, count_left);
            valid_left = _mm256_and_si256(valid_left, _mm256_and_si256(_mm256_cmpgt_epi16(count_left, lowest),
                                                                       _mm256_cmpgt_epi16(top_left, count_left)));
            valid_right = _mm256_and_si256(valid_right, _mm256_and_si256(_mm256_cmpgt_epi16(count_right, lowest),
                                                                         _mm256_cmpgt_epi16(top_right, count_right)));
            below_left = last16_avx2(_mm256_add_epi16(below_left, c), last_lane);
            lane = _mm256_add_epi16(lane, sixteen);
        }
        high_left = _mm256_max_epi16(high_left, _mm256_blendv_epi8(min_v, at_left, valid_left));
        low_left = _mm256_min_epi16(low_left, _mm256_blendv_epi8(max_v, at_left, valid_left));
        high_right = _mm256_max_epi16(high_right, _mm256_blendv_epi8(min_v, at_right, valid_right));
        low_right = _mm256_min_epi16(low_right, _mm256_blendv_epi8(max_v, at_right, valid_right));
        d_left = last16_avx2(_mm256_add_epi16(d_left, p), last_lane);
    }
    return Extremes{fold_max16(halves_max16_avx2(high_left)), fold_min16(halves_min16_avx2(low_left)),
                    fold_max16(halves_max16_avx2(high_right)), fold_min16(halves_min16_avx2(low_right))};
}

// Lane k gets the sum of 32-bit lanes 0 to k.
__attribute__((target("avx2"))) inline __m256i prefix32_avx2(__m256i x) {
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    return _mm256_add_epi32(x, _mm256_shuffle_epi32(_mm256_permute2x128_si256(x, x, 0x08), 0xff));
}

// Every 32-bit lane gets lane 7.
__attribute__((target("avx2"))) inline __m256i last32_avx2(__m256i x) {
    return _mm256_shuffle_epi32(_mm256_permute2x128_si256(x, x, 0x11), 0xff);
}

__attribute__((target("avx2"))) inline std::int32_t fold_max32_avx2(__m256i v) {
    return fold_max32(_mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

__attribute__((target("avx2"))) inline std::int32_t fold_min32_avx2(__m256i v) {
    return fold_min32(_mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// two_class_extremes_sse with eight points per step.
template <bool Ranged>
__attribute__((target("avx2"))) [[nodiscard]] inline Extremes two_class_extremes_avx2(
    const std::uint32_t* words, std::uint64_t padded, std::uint32_t cut, std::uint32_t m, std::uint32_t size_left,
    std::uint32_t size_right) {
    const __m256i cut_v = _mm256_set1_epi32(static_cast<std::int32_t>(cut));
    const __m256i entry_mask = _mm256_set1_epi32(static_cast<std::int32_t>(entry_bits));
    const __m256i two = _mm256_set1_epi32(2);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lowest = _mm256_set1_epi32(static_cast<std::int32_t>(m) - 1);
    const __m256i top_left = _mm256_set1_epi32(static_cast<std::int32_t>(size_left - m) + 1);
    const __m256i top_right = _mm256_set1_epi32(static_cast<std::int32_t>(size_right - m) + 1);
    const __m256i min_v = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m256i max_v = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8);
    __m256i d_left = _mm256_setzero_si256();
    __m256i d_right = _mm256_setzero_si256();
    __m256i below_left = _mm256_setzero_si256();
    __m256i high_left = min_v;
    __m256i low_left = max_v;
    __m256i high_right = min_v;
    __m256i low_right = max_v;
    for (std::uint64_t k = 0; k < padded; k += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
        const __m256i left = _mm256_cmpgt_epi32(cut_v, _mm256_and_si256(w, entry_mask));
        const __m256i s = _mm256_sub_epi32(one, _mm256_and_si256(_mm256_srli_epi32(w, 30), two));
        const __m256i s_left = _mm256_and_si256(s, left);
        const __m256i s_right = _mm256_andnot_si256(left, s);
        const __m256i p_left = prefix32_avx2(s_left);
        const __m256i p_right = prefix32_avx2(s_right);
        const __m256i at_left = _mm256_sub_epi32(_mm256_add_epi32(d_left, p_left), s_left);
        const __m256i at_right = _mm256_sub_epi32(_mm256_add_epi32(d_right, p_right), s_right);
        __m256i valid_left = _mm256_srai_epi32(_mm256_slli_epi32(w, 1), 31);
        __m256i valid_right = valid_left;
        if constexpr (Ranged) {
            const __m256i in_left = _mm256_and_si256(left, one);
            const __m256i c = prefix32_avx2(in_left);
            const __m256i count_left = _mm256_sub_epi32(_mm256_add_epi32(below_left, c), in_left);
            const __m256i count_right = _mm256_sub_epi32(lane, count_left);
            valid_left = _mm256_and_si256(valid_left, _mm256_and_si256(_mm256_cmpgt_epi32(count_left, lowest),
                                                                       _mm256_cmpgt_epi32(top_left, count_left)));
            valid_right = _mm256_and_si256(valid_right, _mm256_and_si256(_mm256_cmpgt_epi32(count_right, lowest),
                                                                         _mm256_cmpgt_epi32(top_right, count_right)));
            below_left = last32_avx2(_mm256_add_epi32(below_left, c));
            lane = _mm256_add_epi32(lane, eight);
        }
        high_left = _mm256_max_epi32(high_left, _mm256_blendv_epi8(min_v, at_left, valid_left));
        low_left = _mm256_min_epi32(low_left, _mm256_blendv_epi8(max_v, at_left, valid_left));
        high_right = _mm256_max_epi32(high_right, _mm256_blendv_epi8(min_v, at_right, valid_right));
        low_right = _mm256_min_epi32(low_right, _mm256_blendv_epi8(max_v, at_right, valid_right));
        d_left = last32_avx2(_mm256_add_epi32(d_left, p_left));
        d_right = last32_avx2(_mm256_add_epi32(d_right, p_right));
    }
    return Extremes{fold_max32_avx2(high_left), fold_min32_avx2(low_left), fold_max32_avx2(high_right),
                    fold_min32_avx2(low_right)};
}
#endif

// The narrow form of two_class_extremes (16-bit words and node totals).
[[nodiscard]] inline Extremes two_class_extremes(const std::uint16_t* words, const std::int16_t* total,
                                                 std::uint64_t padded, std::uint32_t cut, std::uint32_t m,
                                                 std::uint32_t size_left, std::uint32_t size_right) {
#if defined(CONTREE_AVX2_SWEEP)
    if (has_avx2()) {
        if (m == 1) {
            return two_class_extremes_narrow_avx2<false>(words, total, padded, cut, m, size_left, size_right);
        }
        return two_class_extremes_narrow_avx2<true>(words, total, padded, cut, m, size_left, size_right);
    }
#endif
#if defined(__SSE4_1__)
    if (m == 1) {
        return two_class_extremes_narrow<false>(words, total, padded, cut, m, size_left, size_right);
    }
    return two_class_extremes_narrow<true>(words, total, padded, cut, m, size_left, size_right);
#else
    (void)total;
    return two_class_extremes_plain(words, padded, cut, m, size_left, size_right);
#endif
}

[[nodiscard]] inline Extremes two_class_extremes(const std::uint32_t* words, std::uint64_t padded, std::uint32_t cut,
                                                 std::uint32_t m, std::uint32_t size_left, std::uint32_t size_right) {
#if defined(CONTREE_AVX2_SWEEP)
    if (has_avx2()) {
        if (m == 1) {
            return two_class_extremes_avx2<false>(words, padded, cut, m, size_left, size_right);
        }
        return two_class_extremes_avx2<true>(words, padded, cut, m, size_left, size_right);
    }
#endif
#if defined(__SSE4_1__)
    if (m == 1) {
        return two_class_extremes_sse<false>(words, padded, cut, m, size_left, size_right);
    }
    return two_class_extremes_sse<true>(words, padded, cut, m, size_left, size_right);
#else
    return two_class_extremes_plain(words, padded, cut, m, size_left, size_right);
#endif
}

}  // namespace contree::algorithms::depth2::sweeps
