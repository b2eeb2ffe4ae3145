// The heuristic of option "gini": the lowest weighted Gini impurity first.
#pragma once

#include "quorra/algorithms/common/heuristics/heuristic.hpp"

namespace quorra::algorithms::common::heuristics {

class GiniIndex final : public Heuristic {
public:
    [[nodiscard]] std::vector<double> compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const override;
};

}  // namespace quorra::algorithms::common::heuristics
