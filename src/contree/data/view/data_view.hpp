// The rows that reach one node, prepared so that no node ever sorts: per
// feature, the node's points in value order (positions into the dataset's
// sorted lists), the candidate cuts of that feature (where the value rank
// changes), the class counts and, on request, Gini orders. A split divides a
// view into its two children in one pass per feature, keeping every order.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "contree/bitsets/bitset.hpp"
#include "contree/data/data_point.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/feature_lists.hpp"
#include "contree/data/view/heuristic_values.hpp"

namespace contree::data::view {

struct DataView {
    // Bit r set iff row r is in the view; its size is the dataset's rows.
    bitsets::Bitset instances;
    // positions[f][k]: position in the dataset's list of feature f of the
    // view's k-th point in value order. Every list has one entry per row.
    FeatureLists positions;
    // split_indices[f]: every k (1 <= k < size) whose point's rank differs
    // from that of point k - 1, ascending. Cutting at k sends the first k
    // points of positions[f] left.
    FeatureLists split_indices;
    std::vector<std::uint64_t> label_counts;
    HeuristicValues heuristics;
    // The data every position refers to; it outlives the view.
    const dataset::Dataset* dataset = nullptr;
    // The dataset's row count (not the view's own).
    std::uint64_t n_rows = 0;
    bool use_heuristic = false;

    // The view of every row.
    [[nodiscard]] static DataView root(const dataset::Dataset& dataset, bool use_heuristic);

    // The children of cutting `view` after the first k points of `feature`:
    // (left, right). A feature outside the view or k above its size is a
    // broken invariant.
    [[nodiscard]] static std::pair<DataView, DataView> split(const DataView& view, std::uint64_t feature,
                                                             std::uint64_t k);

    // For one feature: its candidates j (indices into split_indices) by
    // ascending weighted Gini, equal values in ascending j, and the smallest
    // weighted Gini (1.0 without candidates).
    [[nodiscard]] static std::pair<std::vector<std::uint64_t>, double> compute_gini_for_all_splits(
        std::span<const DataPoint> points, std::span<const std::uint64_t> positions,
        std::span<const std::uint64_t> split_indices, std::span<const std::uint64_t> class_counts,
        std::uint64_t num_labels);

    // The split indices of one feature's position list.
    [[nodiscard]] static std::vector<std::uint64_t> compute_split_indices_for(std::span<const DataPoint> points,
                                                                              std::span<const std::uint64_t> positions);

    // The view's bounding box as the cache keys it: for each feature f,
    // box[2f] and box[2f + 1] = the first and the last entry of
    // positions[f] (1 and 0 for an empty view). It identifies the row set
    // exactly. Every view is a box of the dataset: the root holds all rows,
    // and a split keeps the rows of one interval of positions of the split
    // feature (a prefix or a suffix of the parent's list), so a view's rows
    // are the rows whose position lies in an interval I_f for every f. Such
    // a set S equals the rows whose position lies, for every f, between the
    // first and the last of S's positions: those intervals lie inside I_f,
    // so no other row lies in them all, and S's rows do. Two views with
    // equal boxes therefore hold the same rows, and equal rows give equal
    // boxes.
    void bounding_box(std::vector<std::uint64_t>& box) const;

    // Gives back the memory of the view's rows (their bits, lists, split
    // indices and candidate orders) while its two children stand for them,
    // keeping its size, class counts and feature order. A search that dives
    // as deep as its rows would otherwise hold one view of nearly every row
    // per level. Until `unfold`, nothing but those kept fields may be read.
    void fold();

    // Rebuilds a folded view from the two children of one of its splits
    // (whose row bits may be released), exactly as it was: a feature's
    // positions are ascending in every view, so the view's list is the
    // merge of its children's; the split indices and Gini orders follow
    // from the lists and class counts as a split computes them.
    void unfold(const DataView& left, const DataView& right);

    // Gives back the row bits alone, and rebuilds them from the lists: a
    // view that waits while its sibling is searched needs neither, and its
    // bits, one per dataset row, would cost a dive as deep as the rows the
    // square of them.
    void release_rows();
    void rebuild_rows();
    [[nodiscard]] bool rows_released() const { return instances.words.size() != bitsets::Bitset::word_count(n_rows); }

    // The view's own row count.
    [[nodiscard]] std::uint64_t size() const { return instances.count; }
    [[nodiscard]] std::uint64_t n_features() const { return positions.size(); }

    // The dataset point at entry k of feature f's value order.
    [[nodiscard]] const DataPoint& point(std::uint64_t f, std::uint64_t k) const {
        return dataset->feature_data[f][positions[f][k]];
    }
};

}  // namespace contree::data::view
