// The two population-count loops behind every count of the row set: over
// all words in storage order, or over the active words through `index`.
// Four (two) independent sums let the loads of consecutive words overlap;
// integer sums do not depend on their order, so results are exact.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorra::cover::reversible_cover::word_loops {

// Sum of popcount(word(w)) for w in 0 .. n - 1, in an accumulator of type Sum.
template <class Sum, class WordAt>
inline Sum sum_all(std::size_t n, WordAt word) {
    Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t w = 0;
    for (; w + 4 <= n; w += 4) {
        s0 += static_cast<Sum>(std::popcount(word(w)));
        s1 += static_cast<Sum>(std::popcount(word(w + 1)));
        s2 += static_cast<Sum>(std::popcount(word(w + 2)));
        s3 += static_cast<Sum>(std::popcount(word(w + 3)));
    }
    for (; w < n; ++w) {
        s0 += static_cast<Sum>(std::popcount(word(w)));
    }
    return static_cast<Sum>(s0 + s1 + s2 + s3);
}

// Sum of popcount(word(index[i])) for i from active - 1 down to 0.
template <class Sum, class WordAt>
inline Sum sum_active(const std::uint64_t* index, std::size_t active, WordAt word) {
    Sum s0 = 0, s1 = 0;
    std::size_t i = active;
    for (; i >= 2; i -= 2) {
        s0 += static_cast<Sum>(std::popcount(word(index[i - 1])));
        s1 += static_cast<Sum>(std::popcount(word(index[i - 2])));
    }
    if (i == 1) {
        s0 += static_cast<Sum>(std::popcount(word(index[0])));
    }
    return static_cast<Sum>(s0 + s1);
}

}  // namespace quorra::cover::reversible_cover::word_loops
