// The parameter check and its messages.
#include "contree/algorithms/validate.hpp"

#include <string>

namespace contree::algorithms {

using common::outcome::SearchError;

// Stops at the first failed check, so the order decides which error is reported when several
// apply.
std::expected<void, SearchError> validate(const SearchParams& params, const data::dataset::Dataset& dataset) {
    // The emptiness test must come first: front() on an empty vector is undefined, here and for n
    // below.
    if (dataset.feature_data.empty() || dataset.feature_data.front().empty()) {
        return std::unexpected(SearchError::no_instances());
    }
    if (!dataset.sorted || !dataset.indexed) {
        return std::unexpected(SearchError::not_prepared());
    }
    if (params.min_sup == 0) {
        return std::unexpected(SearchError::invalid_parameter("min_sup", "must be at least 1"));
    }
    // With n = 5, n / 2 is 2, so min_sup 2 passes and 3 is refused; a single row refuses even 1.
    const std::uint64_t n = dataset.feature_data.front().size();
    // 2 * min_sup > n, without forming 2 * min_sup.
    if (params.min_sup > n / 2) {
        return std::unexpected(SearchError::invalid_parameter(
            "min_sup", std::to_string(params.min_sup) + " leaves no room for a split with n_samples=" + std::to_string(n)));
    }
    // Negated so that NaN is refused too; infinity passes.
    if (!(params.max_time > 0.0)) {
        return std::unexpected(SearchError::invalid_parameter("max_time", "must be a positive number of seconds"));
    }
    return {};
}

}  // namespace contree::algorithms
