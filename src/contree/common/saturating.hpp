// Unsigned 64-bit arithmetic that stops at the ends of the range. Errors,
// bounds and depths use the largest value as "none" or "unbounded", so a sum
// or a depth + 1 must never wrap around to a small number.
#pragma once

#include <cstdint>
#include <limits>

namespace contree::common {

inline constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

[[nodiscard]] constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? none : sum;
}

// a - b, or 0 when b > a.
[[nodiscard]] constexpr std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

[[nodiscard]] constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? none : product;
}

}  // namespace contree::common
