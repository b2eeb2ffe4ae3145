// Building a dataset: the checks in the order that decides which error a bad
// input reports, then one sort per feature and one ranking pass.
#include "contree/data/dataset/dataset.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/invariant.hpp"

namespace contree::data::dataset {

namespace {

bool is_finite(double v) {
    constexpr std::uint64_t exponent = std::uint64_t{0x7ff} << 52;
    return (std::bit_cast<std::uint64_t>(v) & exponent) != exponent;
}

}  // namespace

std::expected<Dataset, DatasetError> Dataset::from_rows(std::span<const double> values, std::uint64_t n_features,
                                                        std::span<const std::uint64_t> labels) {
    const std::uint64_t n = labels.size();
    if (n == 0 || n_features == 0) {
        return std::unexpected(DatasetError::no_rows());
    }
    // A product that does not fit is a mismatch too: no length can match it.
    std::uint64_t expected = 0;
    if (__builtin_mul_overflow(n_features, n, &expected) || values.size() != expected) {
        return std::unexpected(DatasetError::shape_mismatch(values.size(), n, n_features));
    }
    std::uint64_t largest = 0;
    for (std::uint64_t r = 0; r < n; ++r) {
        if (labels[r] > n - 1) {
            return std::unexpected(DatasetError::label_out_of_range(r, labels[r], n));
        }
        largest = std::max(largest, labels[r]);
    }
    for (std::uint64_t i = 0; i < values.size(); ++i) {
        if (!is_finite(values[i])) {
            return std::unexpected(DatasetError::non_finite_value(i / n_features, i % n_features));
        }
    }

    Dataset dataset;
    dataset.num_labels = largest + 1;
    dataset.feature_data.resize(n_features);
    // Sorting (total-order key, row) pairs gives exactly the stable sort by
    // value: equal values keep their rows in ascending order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order(n);
    for (std::uint64_t f = 0; f < n_features; ++f) {
        for (std::uint64_t r = 0; r < n; ++r) {
            order[r] = {DataPoint::order_key(values[r * n_features + f]), r};
        }
        std::sort(order.begin(), order.end());
        std::vector<DataPoint>& points = dataset.feature_data[f];
        points.resize(n);
        for (std::uint64_t p = 0; p < n; ++p) {
            const std::uint64_t r = order[p].second;
            points[p] = DataPoint{r, values[r * n_features + f], DataPoint{}.unique_value_index,
                                  static_cast<double>(labels[r])};
        }
    }
    dataset.sorted = true;
    dataset.compute_unique_feature_values();
    return dataset;
}

void Dataset::compute_unique_feature_values() {
    // The lists are in value order already, so the ranks come from one walk
    // each; equal values are neighbours in any sort of them, so this gives
    // the ranks a fresh sort by value would.
    platform::require(sorted, "the feature lists must be sorted before they are ranked");
    for (std::vector<DataPoint>& points : feature_data) {
        std::uint64_t rank = 0;
        for (std::size_t p = 0; p < points.size(); ++p) {
            if (p != 0 && std::fabs(points[p].value - points[p - 1].value) >= rank_tolerance) {
                ++rank;
            }
            points[p].unique_value_index = rank;
        }
    }
    indexed = true;
}

}  // namespace contree::data::dataset
