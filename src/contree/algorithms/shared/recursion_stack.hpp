// The stack a search needs for a recursion of a given number of levels. One
// level is one node expansion with the feature loop, the interval search and
// the pair evaluation inside it: about 2 KiB of frames in an optimised build
// and 5 KiB under the address sanitizer, so the bytes per level below leave
// a margin of three to four times (for unoptimised builds too).
//
// The stack is had in segments (platform::call_with_stack, call_deeper):
// the first holds the levels the search can reach, up to a segment's worth;
// a dive past it goes on on further segments, each taken only when the dive
// gets there. So a huge max_depth reserves nothing it does not use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace contree::algorithms::shared {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t stack_bytes_per_level = 16384;
#else
inline constexpr std::size_t stack_bytes_per_level = 8192;
#endif

// Bytes for `levels` nested expansions below the caller, with room for the
// depth-2 solver and the tree read-out at the bottom.
[[nodiscard]] constexpr std::size_t recursion_stack_bytes(std::uint64_t levels) {
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / stack_bytes_per_level - 4;
    const std::uint64_t bounded = levels < limit ? levels : limit;
    return static_cast<std::size_t>(bounded + 4) * stack_bytes_per_level;
}

// Levels of one segment, and the room a child expansion needs left in the
// segment it starts on (the bottom's share of recursion_stack_bytes).
inline constexpr std::uint64_t segment_levels = 1024;
inline constexpr std::size_t segment_bytes = recursion_stack_bytes(segment_levels);
inline constexpr std::size_t level_room_bytes = recursion_stack_bytes(0);

// The nested expansions a root of `rows` rows can reach with `depth` levels
// to go: a node expands only with 2 * max(min_sup, 1) rows or more, and each
// level down leaves at least max(min_sup, 1) of them on the other side.
[[nodiscard]] inline std::uint64_t reachable_levels(std::uint64_t depth, std::uint64_t rows, std::uint64_t min_sup) {
    return std::min(depth, rows / std::max<std::uint64_t>(min_sup, 1));
}

// The first segment of a search from such a root.
[[nodiscard]] inline std::size_t first_segment_bytes(std::uint64_t depth, std::uint64_t rows, std::uint64_t min_sup) {
    return recursion_stack_bytes(std::min(reachable_levels(depth, rows, min_sup), segment_levels));
}

}  // namespace contree::algorithms::shared
