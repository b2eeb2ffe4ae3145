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

// Sorts (key, row) pairs by key with a stable least-significant-digit radix
// sort, 11 bits a pass, skipping the passes whose digit all keys share (the
// high bits of values in a narrow range). Rows enter in ascending order, so
// equal keys leave in ascending row order: the stable sort by value.
void radix_sort(std::vector<std::pair<std::uint64_t, std::uint64_t>>& items,
                std::vector<std::pair<std::uint64_t, std::uint64_t>>& buffer) {
    constexpr int bits = 11;
    constexpr std::uint64_t buckets = std::uint64_t{1} << bits;
    constexpr std::uint64_t mask = buckets - 1;
    buffer.resize(items.size());
    std::vector<std::uint64_t> counts(buckets);
    for (int shift = 0; shift < 64; shift += bits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const auto& item : items) {
            ++counts[(item.first >> shift) & mask];
        }
        if (counts[(items.front().first >> shift) & mask] == items.size()) {
            continue;
        }
        std::uint64_t offset = 0;
        for (auto& c : counts) {
            const std::uint64_t here = c;
            c = offset;
            offset += here;
        }
        for (const auto& item : items) {
            buffer[counts[(item.first >> shift) & mask]++] = item;
        }
        items.swap(buffer);
    }
}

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
    dataset.feature_data.assign(n_features, std::vector<DataPoint>(n));
    // One row-major pass over the matrix, appending to every feature list.
    for (std::uint64_t r = 0; r < n; ++r) {
        const double* row = values.data() + r * n_features;
        const auto label = static_cast<double>(labels[r]);
        for (std::uint64_t f = 0; f < n_features; ++f) {
            dataset.feature_data[f][r] = DataPoint{r, row[f], DataPoint{}.unique_value_index, label};
        }
    }
    // Sorting (total-order key, row) pairs gives exactly the stable sort by
    // value: equal values keep their rows in ascending order. The key gives
    // the value back, so only the label is looked up by row afterwards.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order(n);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> buffer;
    for (std::uint64_t f = 0; f < n_features; ++f) {
        std::vector<DataPoint>& points = dataset.feature_data[f];
        for (std::uint64_t r = 0; r < n; ++r) {
            order[r] = {DataPoint::order_key(points[r].value), r};
        }
        if (n < 256) {
            std::sort(order.begin(), order.end());
        } else {
            radix_sort(order, buffer);
        }
        for (std::uint64_t p = 0; p < n; ++p) {
            const std::uint64_t r = order[p].second;
            points[p] = DataPoint{r, DataPoint::value_of_key(order[p].first), DataPoint{}.unique_value_index,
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
