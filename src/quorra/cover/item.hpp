// The encoding of one feature test shared by the whole binary core:
// item = 2 * feature + value, so the rows with feature f at 1 are item 2f + 1
// and those with it at 0 are item 2f.
#pragma once

#include <cstdint>

namespace quorra::cover {

using Item = std::uint64_t;

constexpr Item make_item(std::uint64_t feature, bool value) { return (feature << 1) | (value ? 1U : 0U); }
constexpr std::uint64_t feature_of(Item item) { return item >> 1; }
constexpr bool value_of(Item item) { return (item & 1U) != 0; }

}  // namespace quorra::cover
