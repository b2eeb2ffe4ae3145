// What the input conversion needs of a bitset type: made with n zero bits,
// then filled one bit at a time.
#pragma once

#include <concepts>
#include <cstdint>

#include "quorra/bitsets/bitset.hpp"

namespace quorra::bitsets {

template <class T>
concept BitCollection = requires(T bits, std::uint64_t n) {
    { T(n) };
    { bits.set(n) };
    { bits.len() } -> std::convertible_to<std::uint64_t>;
};

static_assert(BitCollection<Bitset>);

}  // namespace quorra::bitsets
