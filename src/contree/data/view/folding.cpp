// Folding a view while its children stand for it, and rebuilding it from
// them: what lets a dive as deep as the rows hold a few views' worth of
// rows (algorithms/shared/folding_path.hpp). Apart from the split, whose
// hot loop these must not disturb.
#include <algorithm>
#include <span>
#include <vector>

#include "contree/data/view/data_view.hpp"
#include "platform/invariant.hpp"

namespace contree::data::view {

void DataView::fold() {
    positions = FeatureLists();
    split_indices = FeatureLists();
    heuristics.per_feature = FeatureLists();
    release_rows();
}

void DataView::release_rows() { std::vector<bitsets::Bitset::Word>().swap(instances.words); }

void DataView::rebuild_rows() {
    const std::uint64_t count = instances.count;
    instances = bitsets::Bitset::make(false, n_rows);
    if (count != 0) {
        const std::span<const DataPoint> points = dataset->feature_data[0];
        for (const std::uint64_t position : positions[0]) {
            instances.set(points[position].index);
        }
    }
    instances.recount_words();
    platform::require(instances.count == count, "a view's rows rebuilt to another count");
}

void DataView::unfold(const DataView& left, const DataView& right) {
    const std::uint64_t features = left.n_features();
    platform::require(right.n_features() == features && left.size() + right.size() == size(),
                      "a view unfolded from views that are not its children");
    const dataset::Dataset& data = *dataset;
    const std::uint64_t n = size();
    positions = FeatureLists::uniform(features, n);
    split_indices = FeatureLists::builder(features, features * n);
    heuristics.per_feature = use_heuristic ? FeatureLists::builder(features, 0) : FeatureLists(features);
    for (std::uint64_t f = 0; f < features; ++f) {
        const std::span<std::uint64_t> list = positions.list(f);
        std::ranges::merge(left.positions[f], right.positions[f], list.begin());
        const auto& points = data.feature_data[f];
        for (std::uint64_t k = 1; k < n; ++k) {
            if (points[list[k]].unique_value_index != points[list[k - 1]].unique_value_index) {
                split_indices.push(k);
            }
        }
        split_indices.close_list();
        if (use_heuristic) {
            auto [order, smallest] = compute_gini_for_all_splits(points, positions[f], split_indices[f], label_counts,
                                                                 label_counts.size());
            (void)smallest;
            heuristics.per_feature.append(order);
            heuristics.per_feature.close_list();
        }
    }
    rebuild_rows();
}

}  // namespace contree::data::view
