// The bit patterns that decide the approximate-zero test, with the answer
// for each: the numeric test checks is_approx_zero on them and the rule
// tests check the rules that decide through it, so both see every edge.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorra_test {

struct ZeroCase {
    double value;
    bool zero;
};

inline double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Zeros, near-zeros and awkward patterns (negative NaNs included, which must
// stay free of undefined behaviour).
inline const std::vector<ZeroCase>& zero_cases() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::vector<ZeroCase> cases = {
        {0.0, true},
        {-0.0, true},
        {5e-324, true},
        {1e-323, true},
        {-5e-324, true},
        // The sign fold maps -0.0 to -1, so the second negative subnormal
        // already lies 3 steps from +0.0.
        {-1e-323, false},
        {1.5e-323, false},
        {-1.5e-323, false},
        // The same last steps written as bits.
        {from_bits(0x0000000000000002ULL), true},
        {from_bits(0x0000000000000003ULL), false},
        {from_bits(0x8000000000000002ULL), false},
        {std::numeric_limits<double>::min(), false},
        {1e-300, false},
        {1.0, false},
        {-1.0, false},
        {inf, false},
        {-inf, false},
        {nan, false},
        {-nan, false},
        {from_bits(0xFFF0000000000001ULL), false},  // negative signalling NaN
        {from_bits(0x7FF0000000000001ULL), false},  // positive signalling NaN
        {from_bits(0xFFFFFFFFFFFFFFFFULL), false},  // all bits set
        {from_bits(0x7FFFFFFFFFFFFFFFULL), false},  // all but the sign
    };
    return cases;
}

}  // namespace quorra_test
