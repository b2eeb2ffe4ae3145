// The heuristic of option "weighted_entropy": the lowest weighted child
// entropy first; a split with an (almost) empty side scores +infinity.
#pragma once

#include "quorra/algorithms/common/heuristics/heuristic.hpp"

namespace quorra::algorithms::common::heuristics {

class WeightedEntropy final : public Heuristic {
public:
    [[nodiscard]] std::vector<double> compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const override;
};

}  // namespace quorra::algorithms::common::heuristics
