// The heuristic of option "information_gain": the largest entropy reduction
// first. The information-gain depth-2 solver also uses it directly for its
// depth-one split.
#pragma once

#include "quorra/algorithms/common/heuristics/heuristic.hpp"

namespace quorra::algorithms::common::heuristics {

class InformationGain final : public Heuristic {
public:
    // Scores against the parent's entropy, highest gain first.
    [[nodiscard]] std::vector<double> compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const override;
};

}  // namespace quorra::algorithms::common::heuristics
