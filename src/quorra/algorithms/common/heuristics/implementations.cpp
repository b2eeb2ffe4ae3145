// The three scoring heuristics: each is the shared procedure with its scorer,
// its parent score and its direction.
#include "quorra/algorithms/common/heuristics/gini_index.hpp"
#include "quorra/algorithms/common/heuristics/helpers/entropy.hpp"
#include "quorra/algorithms/common/heuristics/helpers/scorers.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/heuristics/weighted_entropy.hpp"

namespace quorra::algorithms::common::heuristics {

// The parent's entropy is computed once here and passed to every scorer call, because it is the
// same for all candidates of the node.
std::vector<double> InformationGain::compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const {
    // Returns before the class counts are taken, which an empty list would not need.
    if (candidates.empty()) {
        return {};
    }
    const double parent_entropy = helpers::entropy(cover.rows().count_intersect_with_many(cover.labels()));
    return compute_with_scorer(cover, candidates, helpers::information_gain, parent_entropy, /*ascending=*/false);
}

std::vector<double> WeightedEntropy::compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const {
    // The scorer ignores its parent score, so 0.0 only fills the argument. Ascending order also
    // puts its +infinity splits behind all finite scores.
    return compute_with_scorer(cover, candidates, helpers::weighted_entropy, 0.0, /*ascending=*/true);
}

std::vector<double> GiniIndex::compute(cover::Cover& cover, std::vector<std::uint64_t>& candidates) const {
    // Ascending because a lower index means purer children; the 0.0 is ignored here too.
    return compute_with_scorer(cover, candidates, helpers::gini_index, 0.0, /*ascending=*/true);
}

}  // namespace quorra::algorithms::common::heuristics
