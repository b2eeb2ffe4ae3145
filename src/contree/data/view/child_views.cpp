// The children's boxes and counts from the smaller side: its points are
// read once from the cut feature's list, their positions in every other
// feature give that side's box, and the larger side's box in a feature is
// found by skipping, from each end of the parent's list, the points of the
// smaller side (at most its size). So a lookup costs the smaller side's
// size times the features, where making the children costs the parent's.
#include "contree/data/view/child_views.hpp"

#include <algorithm>
#include <limits>

#include "platform/invariant.hpp"

namespace contree::data::view {

ChildViews::ChildViews(const DataView& parent, std::uint64_t feature, std::uint64_t k, const RowPositions* rows)
    : parent_(&parent), feature_(feature), k_(k), rows_(rows) {
    platform::require(feature < parent.n_features(), "split feature outside the view");
    platform::require(k <= parent.size(), "split index beyond the view's rows");
    cut_position_ = k < parent.size() ? parent.positions[feature][k] : parent.n_rows;
}

void ChildViews::fold_parent(DataView& parent, int searched) {
    platform::require(&parent == parent_ && made(), "a parent folded without its children");
    if (folded_ == nullptr) {
        parent.fold();
        folded_ = &parent;
    }
    DataView& waiting = searched == 0 ? children_->second : children_->first;
    if (!waiting.rows_released()) {
        waiting.release_rows();
    }
}

void ChildViews::restore_parent() {
    if (folded_ != nullptr) {
        folded_->unfold(children_->first, children_->second);
        folded_ = nullptr;
    }
}

DataView& ChildViews::view(int side) {
    if (!children_) {
        children_.emplace(DataView::split(*parent_, feature_, k_));
    }
    DataView& child = side == 0 ? children_->first : children_->second;
    if (child.rows_released()) {
        child.rebuild_rows();
    }
    return child;
}

std::span<const std::uint64_t> ChildViews::label_counts(int side) {
    if (rows_ == nullptr || made()) {
        return view(side).label_counts;
    }
    summarise();
    return counts_[side];
}

void ChildViews::bounding_box(int side, std::vector<std::uint64_t>& box) {
    if (rows_ == nullptr || made()) {
        view(side).bounding_box(box);
        return;
    }
    summarise();
    box = boxes_[side];
}

void ChildViews::summarise() {
    if (summarised_) {
        return;
    }
    summarised_ = true;
    const DataView& parent = *parent_;
    const dataset::Dataset& data = *parent.dataset;
    const std::uint64_t features = parent.n_features();
    const std::uint64_t n = parent.size();
    const std::uint64_t num_labels = parent.label_counts.size();
    const std::span<const std::uint64_t> cut_list = parent.positions[feature_];
    const int small = k_ <= n - k_ ? 0 : 1;
    const int large = 1 - small;
    const std::uint64_t begin = small == 0 ? 0 : k_;
    const std::uint64_t end = small == 0 ? k_ : n;

    std::vector<std::uint64_t> small_rows;
    small_rows.reserve(end - begin);
    counts_[small].assign(num_labels, 0);
    for (std::uint64_t i = begin; i < end; ++i) {
        const DataPoint& p = data.feature_data[feature_][cut_list[i]];
        small_rows.push_back(p.index);
        const std::uint64_t c = p.class_index();
        platform::require(c < num_labels, "class outside the label counts");
        ++counts_[small][c];
    }
    counts_[large].resize(num_labels);
    for (std::uint64_t c = 0; c < num_labels; ++c) {
        counts_[large][c] = parent.label_counts[c] - counts_[small][c];
    }

    // A row of the parent goes left when its position in the cut feature
    // lies below the first position going right.
    const std::uint64_t first_right = k_ < n ? cut_list[k_] : std::numeric_limits<std::uint64_t>::max();
    auto side_of = [&](std::uint64_t row) { return rows_->of(feature_, row) < first_right ? 0 : 1; };

    for (auto& box : boxes_) {
        box.assign(2 * features, 0);
    }
    const std::uint64_t sizes[2] = {k_, n - k_};
    for (std::uint64_t g = 0; g < features; ++g) {
        const std::span<const std::uint64_t> list = parent.positions[g];
        for (int side = 0; side < 2; ++side) {
            if (sizes[side] == 0) {
                boxes_[side][2 * g] = 1;
                boxes_[side][2 * g + 1] = 0;
            }
        }
        if (g == feature_) {
            if (k_ > 0) {
                boxes_[0][2 * g] = cut_list[0];
                boxes_[0][2 * g + 1] = cut_list[k_ - 1];
            }
            if (k_ < n) {
                boxes_[1][2 * g] = cut_list[k_];
                boxes_[1][2 * g + 1] = cut_list[n - 1];
            }
            continue;
        }
        if (!small_rows.empty()) {
            std::uint64_t lo = std::numeric_limits<std::uint64_t>::max();
            std::uint64_t hi = 0;
            for (const std::uint64_t row : small_rows) {
                const std::uint64_t position = rows_->of(g, row);
                lo = std::min(lo, position);
                hi = std::max(hi, position);
            }
            boxes_[small][2 * g] = lo;
            boxes_[small][2 * g + 1] = hi;
        }
        if (sizes[large] != 0) {
            const auto& points = data.feature_data[g];
            std::uint64_t front = 0;
            while (side_of(points[list[front]].index) != large) {
                ++front;
            }
            std::uint64_t back = list.size() - 1;
            while (side_of(points[list[back]].index) != large) {
                --back;
            }
            boxes_[large][2 * g] = list[front];
            boxes_[large][2 * g + 1] = list[back];
        }
    }
}

}  // namespace contree::data::view
