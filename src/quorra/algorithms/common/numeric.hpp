// The binary core's floating-point conventions, written once: the
// approximate-zero test behind every "error is zero" and "bound meets error"
// decision, and the NaN-ignoring minimum and maximum of bounds.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace quorra::algorithms::common {

// Zero, or at most 2 steps from +0.0 in the sign-folded order of bit
// patterns: the two smallest subnormals of either sign. NaN never is.
constexpr bool is_approx_zero(double x) {
    if (x == 0.0) {
        return true;
    }
    if (x != x) {
        return false;
    }
    const auto bits = std::bit_cast<std::uint64_t>(x);
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    // Sign-folded distance from +0.0: the magnitude bits for a positive
    // value, one more than them for a negative one. Unsigned arithmetic keeps
    // every bit pattern, negative NaNs included, free of overflow.
    const std::uint64_t magnitude = bits & ~sign;
    const std::uint64_t distance = (bits & sign) != 0 ? magnitude + 1 : magnitude;
    return distance <= 2;
}

// The smaller of two doubles, ignoring an operand that is NaN.
constexpr double nan_min(double a, double b) {
    if (a != a) return b;
    if (b != b) return a;
    return b < a ? b : a;
}

// The larger of two doubles, ignoring an operand that is NaN.
constexpr double nan_max(double a, double b) {
    if (a != a) return b;
    if (b != b) return a;
    return b > a ? b : a;
}

}  // namespace quorra::algorithms::common
