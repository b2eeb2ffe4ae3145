// Building views: the root from the dataset's sorted lists, and the split,
// whose hot loop routes each feature's points by one bit test per point and
// finds the children's candidates from neighbouring ranks as it goes.
#include "contree/data/view/data_view.hpp"

#include <algorithm>

#include "contree/data/view/gini.hpp"
#include "platform/invariant.hpp"

namespace contree::data::view {

namespace {

using Record = std::pair<std::uint64_t, double>;  // (candidate j, weighted Gini)

// First capacity for a split index list, a tenth of the rows but at least 10: 50 rows reserve 10,
// 1000 reserve 100. It is no limit, since the vector grows past it when more ranks differ.
std::uint64_t split_reserve(std::uint64_t size) { return std::max<std::uint64_t>(size / 10, 10); }

// Appends the j of `records` by ascending Gini (stable) as the open list and
// returns the smallest Gini, starting from 1.0.
double close_gini_order(std::vector<Record>& records, FeatureLists& per_feature) {
    // A feature without records reports 1.0, the same value compute_gini_for_all_splits returns
    // when there is nothing to split.
    double smallest = 1.0;
    for (const Record& r : records) {
        if (r.second < smallest) {
            smallest = r.second;
        }
    }
    // Records arrive by ascending j, so among equal Gini values the smaller j stays first.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.second < b.second; });
    for (const Record& r : records) {
        per_feature.push(r.first);
    }
    // The list is closed even when it is empty, which keeps list f tied to feature f.
    per_feature.close_list();
    return smallest;
}

// The running state of one child while a parent's feature list is routed.
struct ChildWalk {
    std::uint64_t* positions = nullptr;  // the child's list of this feature
    std::uint64_t* indices = nullptr;    // its split indices found so far
    std::uint64_t placed = 0;
    std::uint64_t found = 0;
    std::uint64_t last_rank = 0;
    std::vector<std::uint64_t> below;    // class counts of the points placed
    std::vector<std::uint64_t> above;    // class counts of the rest
    std::vector<Record> records;
};

// Routes the parent's list of one feature to the two children by the left
// child's row bits, keeping the value order, and finds each child's split
// indices (with their weighted Gini when Gini is set) from neighbouring
// ranks. The hot loop keeps its cursors in locals.
template <bool Gini>
void route_feature(std::span<const std::uint64_t> list, const DataPoint* points, const std::uint64_t* left_words,
                   ChildWalk (&walks)[2], const std::uint64_t (&sizes)[2]) {
    std::uint64_t* out[2] = {walks[0].positions, walks[1].positions};
    std::uint64_t* indices[2] = {walks[0].indices, walks[1].indices};
    std::uint64_t placed[2] = {0, 0};
    std::uint64_t found[2] = {0, 0};
    std::uint64_t last_rank[2] = {0, 0};
    for (const std::uint64_t position : list) {
        const DataPoint& p = points[position];
        // Side 0 is left, side 1 is right. The bit is addressed by dataset row, not by place in
        // the list: row 70 is bit 6 of word 1.
        const std::size_t side = ((left_words[p.index / 64] >> (p.index % 64)) & 1U) != 0 ? 0 : 1;
        const std::uint64_t rank = p.unique_value_index;
        // A split index is the number of points before the cut, so it is recorded before the
        // current point is placed. A child that receives ranks 0, 0, 1, 3 gets the indices 2 and
        // 3. The first point has no predecessor and opens no cut.
        if (placed[side] != 0 && rank != last_rank[side]) {
            if constexpr (Gini) {
                // The counts still exclude the current point here, so below describes exactly the
                // points left of the cut. The record's key is found[side] before its increment,
                // which is the place of this cut in the child's split index list.
                walks[side].records.emplace_back(found[side],
                                                 weighted_gini(walks[side].below, walks[side].above, placed[side],
                                                               sizes[side]));
            }
            indices[side][found[side]++] = placed[side];
        }
        if constexpr (Gini) {
            const std::uint64_t c = p.class_index();
            --walks[side].above[c];
            ++walks[side].below[c];
        }
        out[side][placed[side]++] = position;
        last_rank[side] = rank;
    }
    for (int side = 0; side < 2; ++side) {
        // Every feature must list the same rows, so the left child's bits have to send k points
        // left and m right whichever feature is walked.
        platform::require(placed[side] == sizes[side], "child rows differ between features");
        walks[side].placed = placed[side];
        // The index buffer is reused between features and may hold older entries past this count,
        // so the caller must read no further.
        walks[side].found = found[side];
    }
}

}  // namespace

// Compares each point's rank with the one before it and records the place where it changes. Ranks
// 4, 4, 7, 9 give 2 and 3: the first two or the first three points go left. The positions must be
// in value order, and a list of one rank gives no index.
std::vector<std::uint64_t> DataView::compute_split_indices_for(std::span<const DataPoint> points,
                                                               std::span<const std::uint64_t> positions) {
    std::vector<std::uint64_t> indices;
    if (positions.empty()) {
        return indices;
    }
    indices.reserve(split_reserve(positions.size()));
    std::uint64_t previous = points[positions[0]].unique_value_index;
    for (std::uint64_t k = 1; k < positions.size(); ++k) {
        const std::uint64_t rank = points[positions[k]].unique_value_index;
        if (rank != previous) {
            indices.push_back(k);
        }
        previous = rank;
    }
    indices.shrink_to_fit();
    return indices;
}

// Sweeps the cuts from left to right and returns their order by ascending weighted Gini, with the
// smallest value. The order holds places in split_indices, not the indices themselves: cuts {2, 5}
// with Gini 0.4 and 0.1 return {1, 0} and 0.1. class_counts must count the points in positions, as
// it is the starting state of the right side.
std::pair<std::vector<std::uint64_t>, double> DataView::compute_gini_for_all_splits(
    std::span<const DataPoint> points, std::span<const std::uint64_t> positions,
    std::span<const std::uint64_t> split_indices, std::span<const std::uint64_t> class_counts,
    std::uint64_t num_labels) {
    if (points.empty() || split_indices.empty()) {
        return {{}, 1.0};
    }
    std::vector<std::uint64_t> left(num_labels, 0);
    std::vector<std::uint64_t> right(class_counts.begin(), class_counts.end());
    right.resize(num_labels, 0);
    const std::uint64_t n = positions.size();
    std::vector<Record> records;
    records.reserve(split_indices.size());
    double smallest = 1.0;
    std::uint64_t previous = 0;
    for (std::uint64_t j = 0; j < split_indices.size(); ++j) {
        const std::uint64_t s = split_indices[j];
        platform::require(s <= n, "split index outside the position list");
        // Only the points between the previous cut and this one change sides, so the whole sweep
        // passes over the positions at most once. This needs split_indices in ascending order.
        for (std::uint64_t k = previous; k < s; ++k) {
            const std::uint64_t c = points[positions[k]].class_index();
            platform::require(c < num_labels, "class outside the label counts");
            --right[c];
            ++left[c];
        }
        const double w = weighted_gini(left, right, s, n);
        records.emplace_back(j, w);
        if (w < smallest) {
            smallest = w;
        }
        previous = s;
    }
    // Stable, so cuts of equal Gini keep their left-to-right order, as in close_gini_order.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.second < b.second; });
    std::vector<std::uint64_t> order;
    order.reserve(records.size());
    for (const Record& r : records) {
        order.push_back(r.first);
    }
    return {std::move(order), smallest};
}

// Builds the view that holds all rows. Positions and split indices come first because the Gini
// pass reads both, together with the label counts. The dataset's lists must already be sorted and
// ranked, and the dataset must outlive the view, which keeps a pointer to it.
DataView DataView::root(const dataset::Dataset& dataset, bool use_heuristic) {
    DataView view;
    view.dataset = &dataset;
    view.use_heuristic = use_heuristic;
    view.n_rows = dataset.n_rows();
    const std::uint64_t features = dataset.n_features();
    const std::uint64_t n = view.n_rows;
    view.label_counts.assign(dataset.num_labels, 0);
    if (features != 0) {
        // One feature is enough to count the classes, since each feature list holds one point per
        // row.
        for (const DataPoint& p : dataset.feature_data[0]) {
            const std::uint64_t c = p.class_index();
            platform::require(c < dataset.num_labels, "class outside the label counts");
            ++view.label_counts[c];
        }
    }
    view.positions = FeatureLists::uniform(features, n);
    view.split_indices = FeatureLists::builder(features, features * n);
    for (std::uint64_t f = 0; f < features; ++f) {
        platform::require(dataset.feature_data[f].size() == n, "feature lists of unequal length");
        std::span<std::uint64_t> list = view.positions.list(f);
        for (std::uint64_t k = 0; k < n; ++k) {
            // A position is a place in the feature's sorted list, not a row number, so the root
            // simply lists 0 to n - 1. The row is found through the point's index.
            list[k] = k;
        }
        const auto& points = dataset.feature_data[f];
        for (std::uint64_t k = 1; k < n; ++k) {
            if (points[k].unique_value_index != points[k - 1].unique_value_index) {
                view.split_indices.push(k);
            }
        }
        view.split_indices.close_list();
    }
    view.heuristics = HeuristicValues::make(features);
    if (use_heuristic) {
        view.heuristics.per_feature = FeatureLists::builder(features, 0);
        for (std::uint64_t f = 0; f < features; ++f) {
            auto [order, smallest] = compute_gini_for_all_splits(dataset.feature_data[f], view.positions[f],
                                                                 view.split_indices[f], view.label_counts,
                                                                 dataset.num_labels);
            view.heuristics.per_feature.append(order);
            view.heuristics.per_feature.close_list();
            view.heuristics.order[f] = {smallest, f};
        }
        // Until this call entry f belongs to feature f; sorting earlier would let the loop above
        // overwrite the wrong entries.
        view.heuristics.sort_by_gini();
    }
    view.instances = bitsets::Bitset::make(true, n);
    view.instances.recount_words();
    return view;
}

// Sends the first k rows in the feature's value order left and the other m right, leaving the
// parent unchanged. k is a split index itself, not a place in the list of split indices. The left
// row bits are built first, because they decide the routing for every other feature; the right
// bits are derived at the end.
std::pair<DataView, DataView> DataView::split(const DataView& view, std::uint64_t feature, std::uint64_t k) {
    const std::uint64_t features = view.n_features();
    platform::require(feature < features, "split feature outside the view");
    const std::span<const std::uint64_t> parent = view.positions[feature];
    platform::require(k <= parent.size(), "split index beyond the view's rows");
    const dataset::Dataset& data = *view.dataset;
    const std::uint64_t num_labels = view.label_counts.size();
    const std::uint64_t m = parent.size() - k;
    const std::span<const DataPoint> split_points = data.feature_data[feature];

    DataView left;
    DataView right;
    for (DataView* child : {&left, &right}) {
        child->dataset = view.dataset;
        child->n_rows = view.n_rows;
        child->use_heuristic = view.use_heuristic;
        child->heuristics = HeuristicValues::make(features);
    }

    left.instances = bitsets::Bitset::make(false, view.n_rows);
    left.label_counts.assign(num_labels, 0);
    for (std::uint64_t i = 0; i < k; ++i) {
        const DataPoint& p = split_points[parent[i]];
        // Rows are marked by dataset number, the one identity that all feature lists share.
        left.instances.set(p.index);
        const std::uint64_t c = p.class_index();
        platform::require(c < num_labels, "class outside the label counts");
        ++left.label_counts[c];
    }
    left.instances.recount_words();
    right.label_counts.resize(num_labels);
    for (std::uint64_t c = 0; c < num_labels; ++c) {
        // The left rows are a subset of the view's rows, so the difference cannot fall below zero
        // and the right rows need no counting pass.
        right.label_counts[c] = view.label_counts[c] - left.label_counts[c];
    }

    left.positions = FeatureLists::uniform(features, k);
    right.positions = FeatureLists::uniform(features, m);
    left.split_indices = FeatureLists::builder(features, features * k);
    right.split_indices = FeatureLists::builder(features, features * m);
    const bool gini = view.use_heuristic;
    if (gini) {
        left.heuristics.per_feature = FeatureLists::builder(features, 0);
        right.heuristics.per_feature = FeatureLists::builder(features, 0);
    }

    ChildWalk walks[2];
    DataView* children[2] = {&left, &right};
    const std::uint64_t sizes[2] = {k, m};
    // A child of s rows has at most s - 1 split indices per feature.
    std::vector<std::uint64_t> found_indices[2] = {std::vector<std::uint64_t>(k), std::vector<std::uint64_t>(m)};
    if (gini) {
        for (auto& w : walks) {
            w.below.resize(num_labels);
            w.above.resize(num_labels);
        }
    }
    // This span looks into left's own words, so they must not be resized or moved while the
    // features are routed.
    const std::span<const bitsets::Bitset::Word> left_words = left.instances.words;

    for (std::uint64_t f = 0; f < features; ++f) {
        const std::span<const DataPoint> points = data.feature_data[f];
        // The split feature needs no bit tests: its list is already cut at k, and both halves stay
        // in value order.
        if (f == feature) {
            const std::span<const std::uint64_t> halves[2] = {parent.first(k), parent.subspan(k)};
            for (int side = 0; side < 2; ++side) {
                DataView& child = *children[side];
                std::ranges::copy(halves[side], child.positions.list(f).begin());
                const std::vector<std::uint64_t> indices = compute_split_indices_for(points, halves[side]);
                // The indices are computed afresh for each half, so they count from the start of
                // the child's list and not from the parent's.
                child.split_indices.append(indices);
                child.split_indices.close_list();
                if (gini) {
                    auto [order, smallest] =
                        compute_gini_for_all_splits(points, halves[side], indices, child.label_counts, num_labels);
                    child.heuristics.per_feature.append(order);
                    child.heuristics.per_feature.close_list();
                    child.heuristics.order[f] = {smallest, f};
                }
            }
            continue;
        }

        for (int side = 0; side < 2; ++side) {
            ChildWalk& w = walks[side];
            w.positions = children[side]->positions.list(f).data();
            w.indices = found_indices[side].data();
            w.records.clear();
            // The walks are shared by all features, so the counts start over here: nothing below
            // the cut and the child's full class counts above it.
            if (gini) {
                std::ranges::fill(w.below, 0);
                std::ranges::copy(children[side]->label_counts, w.above.begin());
            }
        }
        // The choice is made once per feature, which keeps the test for Gini out of the loop over
        // the points.
        if (gini) {
            route_feature<true>(view.positions[f], points.data(), left_words.data(), walks, sizes);
        } else {
            route_feature<false>(view.positions[f], points.data(), left_words.data(), walks, sizes);
        }
        for (int side = 0; side < 2; ++side) {
            DataView& child = *children[side];
            child.split_indices.append(std::span<const std::uint64_t>(found_indices[side].data(), walks[side].found));
            child.split_indices.close_list();
            if (gini) {
                // The records number the cuts in the order in which they were found, so their j
                // matches the split index list just appended.
                child.heuristics.order[f] = {close_gini_order(walks[side].records, child.heuristics.per_feature), f};
            }
        }
    }

    right.instances.size = view.instances.size;
    right.instances.words.resize(view.instances.words.size());
    for (std::size_t i = 0; i < right.instances.words.size(); ++i) {
        const bitsets::Bitset::Word l = i < left_words.size() ? left_words[i] : 0;
        // Masking with the parent's bits matters, because the complement of left alone would bring
        // in rows that are not in this view. Parent 1110 and left 0110 give right 1000.
        right.instances.words[i] = view.instances.words[i] & ~l;
    }
    right.instances.recount_words();
    // Both orders are sorted only now, after the loop has filled entry f for every feature.
    if (gini) {
        left.heuristics.sort_by_gini();
        right.heuristics.sort_by_gini();
    }
    return {std::move(left), std::move(right)};
}

void DataView::bounding_box(std::vector<std::uint64_t>& box) const {
    const std::uint64_t features = positions.size();
    box.resize(2 * features);
    for (std::uint64_t f = 0; f < features; ++f) {
        const std::span<const std::uint64_t> list = positions[f];
        box[2 * f] = list.empty() ? 1 : list.front();
        box[2 * f + 1] = list.empty() ? 0 : list.back();
    }
}

}  // namespace contree::data::view
