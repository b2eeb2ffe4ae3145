// The Gini orders of a view: per feature, its candidates by ascending
// weighted Gini, and the features by their best candidate's Gini. Searches
// try features and thresholds in these orders; without the heuristic they
// stay neutral (features in index order, no candidate order).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "contree/data/view/feature_lists.hpp"

namespace contree::data::view {

struct HeuristicValues {
    // per_feature[f]: indices j into the view's split_indices[f].
    FeatureLists per_feature;
    // (smallest weighted Gini, feature); 1.0 for a feature without candidate.
    std::vector<std::pair<double, std::uint64_t>> order;

    [[nodiscard]] static HeuristicValues make(std::uint64_t n_features) {
        HeuristicValues values;
        values.per_feature = FeatureLists(n_features);
        values.order.reserve(n_features);
        for (std::uint64_t f = 0; f < n_features; ++f) {
            values.order.emplace_back(1.0, f);
        }
        return values;
    }

    // Stable: features of equal Gini keep ascending index.
    void sort_by_gini() {
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    friend bool operator==(const HeuristicValues&, const HeuristicValues&) = default;
};

}  // namespace contree::data::view
