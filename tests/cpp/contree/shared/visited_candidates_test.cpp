// The runs of visited candidates against one flag per candidate: after any
// sequence of marks, every candidate's flag and every candidate's nearest
// unvisited neighbours must be those the flags give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "contree/algorithms/shared/visited_candidates.hpp"

namespace {

using contree::algorithms::shared::UnvisitedNeighbours;
using contree::algorithms::shared::VisitedCandidates;

UnvisitedNeighbours flag_neighbours(const std::vector<std::uint8_t>& flags, std::uint64_t t) {
    UnvisitedNeighbours around{0, flags.size() - 1};
    for (std::uint64_t k = t; k > 0; --k) {
        if (flags[k - 1] == 0) {
            around.lo = k - 1;
            break;
        }
    }
    for (std::uint64_t k = t + 1; k < flags.size(); ++k) {
        if (flags[k] == 0) {
            around.hi = k;
            break;
        }
    }
    return around;
}

TEST(VisitedCandidates, RunsAgreeWithAFlagPerCandidate) {
    std::mt19937_64 random(5);
    for (int round = 0; round < 2000; ++round) {
        const std::uint64_t size = 1 + random() % 40;
        VisitedCandidates runs(size);
        std::vector<std::uint8_t> flags(size, 0);
        for (int step = 0; step < 12; ++step) {
            const std::uint64_t t = random() % size;
            ASSERT_EQ(runs.visited(t), flags[t] != 0) << round;
            const UnvisitedNeighbours around = runs.neighbours(t);
            const UnvisitedNeighbours want = flag_neighbours(flags, t);
            ASSERT_EQ(around.lo, want.lo) << round << " t " << t;
            ASSERT_EQ(around.hi, want.hi) << round << " t " << t;
            if (random() % 3 == 0) {
                // A plain run, empty ones included.
                const std::uint64_t a = random() % (size + 1);
                const std::uint64_t b = random() % (size + 1);
                runs.mark(a, b);
                for (std::uint64_t k = a; k < b; ++k) {
                    flags[k] = 1;
                }
            } else {
                // What the pruner struck out around t, t itself left alone.
                const std::uint64_t left_end = random() % (t + 1);
                const std::uint64_t right_start = t + 1 + random() % (size - t);
                runs.mark_struck_out(around, t, left_end, right_start);
                for (std::uint64_t k = std::max(left_end, around.lo); k < t; ++k) {
                    flags[k] = 1;
                }
                for (std::uint64_t k = t + 1; k < std::min(right_start, around.hi + 1); ++k) {
                    flags[k] = 1;
                }
            }
        }
        for (std::uint64_t t = 0; t < size; ++t) {
            ASSERT_EQ(runs.visited(t), flags[t] != 0) << round << " t " << t;
        }
    }
}

}  // namespace
