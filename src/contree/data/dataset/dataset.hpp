// The training data of the continuous core: for every feature, one point per
// row in ascending value order, each carrying the rank of its value. All
// sorting happens here, once; every node of a search reads these lists
// through positions instead of sorting again.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "contree/data/data_point.hpp"
#include "contree/data/dataset/dataset_error.hpp"

namespace contree::data::dataset {

// Values closer than this to their neighbour in value order share a rank.
inline constexpr double rank_tolerance = 2.220446049250313e-16;

struct Dataset {
    // feature_data[f]: one point per row, sorted by value (total order), equal
    // values in row order.
    std::vector<std::vector<DataPoint>> feature_data;
    std::uint64_t num_labels = 0;
    bool sorted = false;
    bool indexed = false;

    // `values` is row-major (row r, feature f at r * n_features + f), one
    // label per row. Checks, in order: rows and features, shape, labels, then
    // values; the first failure is returned and nothing is kept.
    [[nodiscard]] static std::expected<Dataset, DatasetError> from_rows(std::span<const double> values,
                                                                        std::uint64_t n_features,
                                                                        std::span<const std::uint64_t> labels);

    // Gives every point the rank of its value among its feature's values;
    // a point whose value is within rank_tolerance of its predecessor's keeps
    // that rank. The lists must already be sorted.
    void compute_unique_feature_values();

    [[nodiscard]] std::uint64_t n_features() const { return feature_data.size(); }
    [[nodiscard]] std::uint64_t n_rows() const { return feature_data.empty() ? 0 : feature_data.front().size(); }
};

}  // namespace contree::data::dataset
