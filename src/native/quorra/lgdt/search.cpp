// The search through its builder.
#include "native/quorra/lgdt/search.hpp"

#include <memory>
#include <utility>

#include "platform/invariant.hpp"
#include "quorra/algorithms/greedy/lgdt/builder/lgdt_builder.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"

namespace native::quorra::lgdt {

::quorra::algorithms::greedy::lgdt::LGDT build_search(const SearchSettings& settings) {
    using ::quorra::algorithms::greedy::lgdt::builder::LGDTBuilder;
    using ::quorra::algorithms::optimal::depth2::info_gain_maximizer::InfoGainMaximizer;

    // The builder starts with a solver in place, so the error criterion needs no branch below.
    LGDTBuilder builder = LGDTBuilder::with_default_error_minimizer();
    builder.min_sup = settings.min_sup;
    builder.max_depth = settings.max_depth;
    // Only the solver is exchanged; the two limits set above apply to both criteria.
    if (settings.criterion == Criterion::information_gain) {
        builder.with_solver(std::make_unique<InfoGainMaximizer>());
    }
    auto search = std::move(builder).build();
    // Has to precede the dereference, since reading the value of an expected that holds an error
    // is undefined. A failed build counts as a broken invariant and not as a user's mistake.
    platform::require(search.has_value(), "The LGDT builder has a solver for every criterion");
    return std::move(*search);
}

}  // namespace native::quorra::lgdt
