// The LGDT builder and its default solver.
#include "quorra/algorithms/greedy/lgdt/builder/lgdt_builder.hpp"

#include <utility>

#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"

namespace quorra::algorithms::greedy::lgdt::builder {

// Only the solver is set here; min_sup and max_depth keep their member defaults.
LGDTBuilder LGDTBuilder::with_default_error_minimizer() {
    LGDTBuilder builder;
    builder.solver_ = std::make_unique<optimal::depth2::error_minimizer::ErrorMinimizer>();
    return builder;
}

LGDTBuilder& LGDTBuilder::with_solver(std::unique_ptr<optimal::depth2::OptimalDepth2Tree> solver) {
    solver_ = std::move(solver);
    return *this;
}

std::expected<LGDT, std::string> LGDTBuilder::build() && {
    // Reports a missing solver as an error value before the LGDT constructor's own null check is
    // reached.
    if (solver_ == nullptr) {
        return std::unexpected(std::string("Optimal Depth two Search algorithm is required"));
    }
    // The move leaves solver_ null, so building again from the same builder fails unless
    // with_solver supplies another.
    return LGDT(std::move(solver_), min_sup, max_depth);
}

}  // namespace quorra::algorithms::greedy::lgdt::builder
