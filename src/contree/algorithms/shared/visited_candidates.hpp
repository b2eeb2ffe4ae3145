// The candidates a one-at-a-time threshold loop ("first", and ConTree-LDS's
// budgeted passes) has done with: evaluated, or struck out by the pruner
// around one it evaluated. The marks around a candidate reach no further
// than its nearest candidates not yet visited, which the loop looks up
// before it evaluates the candidate.
//
// Kept as runs of visited candidates rather than a flag per candidate: each
// evaluation marks one run at most on either side of its candidate, so the
// runs grow with the candidates evaluated. A flag per candidate would cost
// every level of a dive as deep as the rows as many bytes as its node has
// candidates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace contree::algorithms::shared {

// The nearest candidates not yet visited below and above a candidate: the
// first one (0) and the last one (size - 1) when there is none.
struct UnvisitedNeighbours {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
};

class VisitedCandidates {
public:
    // `size` candidates (at least one), none visited.
    explicit VisitedCandidates(std::uint64_t size) : size_(size) {}

    [[nodiscard]] bool visited(std::uint64_t t) const {
        const auto run = run_at(t);
        return run != runs_.end();
    }

    [[nodiscard]] UnvisitedNeighbours neighbours(std::uint64_t t) const {
        UnvisitedNeighbours around{0, size_ - 1};
        if (t > 0) {
            const auto below = run_at(t - 1);
            if (below == runs_.end()) {
                around.lo = t - 1;
            } else if (below->first > 0) {
                // Runs are kept apart by an unvisited candidate at least.
                around.lo = below->first - 1;
            }
        }
        if (t + 1 < size_) {
            const auto above = run_at(t + 1);
            if (above == runs_.end()) {
                around.hi = t + 1;
            } else if (above->second < size_) {
                around.hi = above->second;
            }
        }
        return around;
    }

    // Marks [first, last) visited.
    void mark(std::uint64_t first, std::uint64_t last) {
        if (first >= last) {
            return;
        }
        // The runs that touch or overlap [first, last) are merged with it.
        auto begin = std::upper_bound(runs_.begin(), runs_.end(), first,
                                      [](std::uint64_t value, const Run& run) { return value <= run.second; });
        auto end = begin;
        while (end != runs_.end() && end->first <= last) {
            first = std::min(first, end->first);
            last = std::max(last, end->second);
            ++end;
        }
        const auto at = runs_.erase(begin, end);
        runs_.insert(at, Run{first, last});
    }

    // Marks visited what the pruner struck out around t, [left_end, t) and
    // (t, right_start), within the neighbours.
    void mark_struck_out(UnvisitedNeighbours around, std::uint64_t t, std::uint64_t left_end,
                         std::uint64_t right_start) {
        mark(std::max(left_end, around.lo), t);
        mark(t + 1, std::min(right_start, around.hi + 1));
    }

private:
    using Run = std::pair<std::uint64_t, std::uint64_t>;  // [first, last)

    // The run holding t, or end.
    [[nodiscard]] std::vector<Run>::const_iterator run_at(std::uint64_t t) const {
        auto after = std::upper_bound(runs_.begin(), runs_.end(), t,
                                      [](std::uint64_t value, const Run& run) { return value < run.first; });
        if (after == runs_.begin()) {
            return runs_.end();
        }
        const auto run = std::prev(after);
        return t < run->second ? run : runs_.end();
    }

    std::uint64_t size_;
    // Disjoint, ascending, and never adjacent: touching runs are merged.
    std::vector<Run> runs_;
};

}  // namespace contree::algorithms::shared
