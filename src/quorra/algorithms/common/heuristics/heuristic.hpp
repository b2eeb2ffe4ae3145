// The interface that orders a node's candidate split attributes best first by
// a score of the two children each would make, and the scorer type it takes.
// DL8.5 orders its root (and, with always_sort, every node) through it; the
// information-gain depth-2 solver takes its first split from it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "quorra/cover/cover.hpp"

namespace quorra::algorithms::common::heuristics {

// scorer(P, L, R, s): the parent's class counts, the value-0 child's, the
// value-1 child's (class order) and a parent score.
using Scorer = std::move_only_function<double(std::span<const std::uint64_t>, std::span<const std::uint64_t>,
                                              std::span<const std::uint64_t>, double) const>;

class Heuristic {
public:
    virtual ~Heuristic() = default;

    // Reorders `candidates` in place, best first, and returns one score per
    // candidate in the new order (no scores when the heuristic keeps the
    // order as given). The cover is back in its entry state on return.
    [[nodiscard]] virtual std::vector<double> compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const = 0;

    // Scores every candidate with `scorer` (one branch and backtrack each)
    // and sorts them stably by score, lowest first when `ascending`, highest
    // first otherwise; equal scores keep their list order and a NaN score
    // sorts after every number. The candidate vector keeps its storage.
    [[nodiscard]] std::vector<double> compute_with_scorer(cover::Cover& cover, std::vector<std::uint64_t>& candidates,
                                                          Scorer scorer, double parent_score, bool ascending) const;

protected:
    Heuristic() = default;
    Heuristic(const Heuristic&) = default;
    Heuristic& operator=(const Heuristic&) = default;
};

}  // namespace quorra::algorithms::common::heuristics
