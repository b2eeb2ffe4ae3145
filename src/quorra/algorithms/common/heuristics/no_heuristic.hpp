// The heuristic of option "none": candidates stay in the order given.
#pragma once

#include "quorra/algorithms/common/heuristics/heuristic.hpp"

namespace quorra::algorithms::common::heuristics {

class NoHeuristic final : public Heuristic {
public:
    // Leaves the list and the cover untouched and returns no scores.
    [[nodiscard]] std::vector<double> compute(cover::Cover& /*cover*/,
                                              std::vector<std::uint64_t>& /*candidates*/) const override {
        return {};
    }
};

}  // namespace quorra::algorithms::common::heuristics
