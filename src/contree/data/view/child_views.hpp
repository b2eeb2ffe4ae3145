// The two children of cutting a view after the first k points of a
// feature, made only when a search needs them. A search first looks the
// children up in its cache, by their bounding boxes and class counts; a
// child that the cache answers needs no view, and when both are answered
// the parent's lists are never routed. With the rows' positions at hand
// (RowPositions), the boxes and counts come from the smaller side's points
// alone; without them, from the children made at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "contree/data/view/data_view.hpp"
#include "contree/data/view/row_positions.hpp"

namespace contree::data::view {

class ChildViews {
public:
    // Side 0 is the left child (the first k points of `feature`), side 1
    // the right one. `rows` may be null: the children are then made at the
    // first question. Both `parent` and `rows` must outlive this object.
    ChildViews(const DataView& parent, std::uint64_t feature, std::uint64_t k, const RowPositions* rows);

    [[nodiscard]] std::uint64_t size(int side) const { return side == 0 ? k_ : parent_->size() - k_; }

    // Where the cut lies: the rows whose position in the cut feature's
    // sorted list is below cut_position() go left (the dataset's row count
    // when every row goes left).
    [[nodiscard]] std::uint64_t feature() const { return feature_; }
    [[nodiscard]] std::uint64_t cut_position() const { return cut_position_; }

    // The child's class counts.
    [[nodiscard]] std::span<const std::uint64_t> label_counts(int side);

    // The child's bounding box, as DataView::bounding_box gives it.
    void bounding_box(int side, std::vector<std::uint64_t>& box);

    // The child itself, whole; both are made at the first call. The
    // child's own children may fold it (DataView::fold) while they are
    // searched.
    [[nodiscard]] DataView& view(int side);

    // Whether the children have been made.
    [[nodiscard]] bool made() const { return children_.has_value(); }

    // Before side `searched` is searched: folds the parent, which must be
    // `parent` (the same view, lent writable), while the made children
    // stand for it, until restore_parent, and releases the other side's
    // row bits until it is asked for; once folded, nothing here reads the
    // parent again.
    void fold_parent(DataView& parent, int searched);
    // Unfolds the parent if it was folded.
    void restore_parent();
    [[nodiscard]] bool parent_folded() const { return folded_ != nullptr; }

private:
    void summarise();

    const DataView* parent_;
    std::uint64_t feature_;
    std::uint64_t k_;
    const RowPositions* rows_;
    std::uint64_t cut_position_;
    DataView* folded_ = nullptr;
    std::optional<std::pair<DataView, DataView>> children_;
    bool summarised_ = false;
    std::array<std::vector<std::uint64_t>, 2> counts_;
    std::array<std::vector<std::uint64_t>, 2> boxes_;
};

}  // namespace contree::data::view
