// The configuration of one LGDT search: minimum support, depth limit and the
// depth-2 solver that answers its lookaheads (by default the error
// minimiser over the misclassification count; with_solver picks another,
// such as the information-gain maximiser).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"

namespace quorra::algorithms::greedy::lgdt::builder {

class LGDTBuilder {
public:
    // min_sup 1, max_depth 1 and an ErrorMinimizer around classification_error.
    [[nodiscard]] static LGDTBuilder with_default_error_minimizer();

    // Replaces the solver (null leaves the builder without one).
    LGDTBuilder& with_solver(std::unique_ptr<optimal::depth2::OptimalDepth2Tree> solver);

    // An LGDT with an empty tree, this builder's solver, min_sup and
    // max_depth; the message "Optimal Depth two Search algorithm is
    // required" when no solver is set. The builder gives its solver away.
    [[nodiscard]] std::expected<LGDT, std::string> build() &&;

    // Set by plain assignment, unchecked.
    std::uint64_t min_sup = 1;
    std::uint64_t max_depth = 1;

private:
    LGDTBuilder() = default;

    std::unique_ptr<optimal::depth2::OptimalDepth2Tree> solver_;
};

}  // namespace quorra::algorithms::greedy::lgdt::builder
