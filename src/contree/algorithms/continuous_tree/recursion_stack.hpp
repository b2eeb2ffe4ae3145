// The stack a search needs for a recursion of a given number of levels. One
// level is one node expansion with the feature loop, the interval search and
// the pair evaluation inside it: about 2 KiB of frames in an optimised build
// and 5 KiB under the address sanitizer, so the bytes per level below leave
// a margin of three to four times (for unoptimised builds too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace contree::algorithms::continuous_tree {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t stack_bytes_per_level = 16384;
#else
inline constexpr std::size_t stack_bytes_per_level = 8192;
#endif

// Bytes for `levels` nested expansions below the caller, with room for the
// depth-2 solver and the tree read-out at the bottom.
[[nodiscard]] inline std::size_t recursion_stack_bytes(std::uint64_t levels) {
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / stack_bytes_per_level - 4;
    const std::uint64_t bounded = levels < limit ? levels : limit;
    return static_cast<std::size_t>(bounded + 4) * stack_bytes_per_level;
}

}  // namespace contree::algorithms::continuous_tree
