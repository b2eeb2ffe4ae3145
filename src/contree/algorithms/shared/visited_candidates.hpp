// The candidates a one-at-a-time threshold loop ("first", and ConTree-LDS's
// budgeted passes) has done with: evaluated, or struck out by the pruner
// around one it evaluated. The marks around a candidate reach no further
// than its nearest candidates not yet visited, which the loop looks up
// before it evaluates the candidate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace contree::algorithms::shared {

// The nearest candidates not yet visited below and above a candidate: the
// first one (0) and the last one (size - 1) when there is none.
struct UnvisitedNeighbours {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
};

[[nodiscard]] inline UnvisitedNeighbours unvisited_neighbours(const std::vector<std::uint8_t>& visited,
                                                              std::uint64_t t) {
    UnvisitedNeighbours around{0, visited.size() - 1};
    for (std::uint64_t k = t; k > 0; --k) {
        if (visited[k - 1] == 0) {
            around.lo = k - 1;
            break;
        }
    }
    for (std::uint64_t k = t + 1; k < visited.size(); ++k) {
        if (visited[k] == 0) {
            around.hi = k;
            break;
        }
    }
    return around;
}

// Marks visited what the pruner struck out around t, [left_end, t) and
// (t, right_start), within the neighbours.
inline void mark_struck_out(std::vector<std::uint8_t>& visited, UnvisitedNeighbours around, std::uint64_t t,
                            std::uint64_t left_end, std::uint64_t right_start) {
    for (std::uint64_t k = std::max(left_end, around.lo); k < t; ++k) {
        visited[k] = 1;
    }
    for (std::uint64_t k = t + 1; k < std::min(right_start, around.hi + 1); ++k) {
        visited[k] = 1;
    }
}

}  // namespace contree::algorithms::shared
