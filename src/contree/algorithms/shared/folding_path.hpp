// What keeps the views of one dive within a few times the dataset's rows,
// however deep it goes. Every level of the recursion holds the view of its
// node while its children are searched, and a search whose nodes cut a few
// rows off at a time (ConTree-LDS's greedy passes, split selection "first")
// reaches as many levels as there are rows: views of nearly every row at
// every level, the square of the rows in all. So while a child is searched,
// its parent's view is folded (DataView::fold): the two children stand for
// it, and it is rebuilt from them once both are done.
//
// The bound. Along the path from the root to the node being expanded, each
// level holds its children: the next node of the path, and a sibling that
// shares no row with the path below it, so the siblings and the deepest
// node hold at most the dataset's rows together. A node's own view is
// folded while its children are searched unless it is the root (lent by
// the caller, never written), it has fewer than `fold_rows` rows (each
// level holds at least one row fewer than the one above, so those views
// hold at most fold_rows^2 / 2 rows together), or its children have at
// most two levels left (at most the last three nodes of a path). The views
// of a dive thus hold at most six times the dataset's rows plus
// fold_rows^2 / 2, whatever its depth; what a level keeps beside them grows
// with the candidates it has evaluated, not with its rows.
//
// Folding costs a merge of the lists per pair, about what the split cost,
// and only a child that is searched on its rows folds its parent. A search
// of max_depth 4 or less never folds: only a node below the root with four
// levels or more to go does.
#pragma once

#include <cstdint>
#include <utility>

#include "contree/data/view/child_views.hpp"
#include "contree/data/view/data_view.hpp"

namespace contree::algorithms::shared {

class FoldingPath {
public:
    static constexpr std::uint64_t fold_rows = 128;

    // For the time a child's expansion runs: the child's view, writable, so
    // that the child's own pairs may fold it.
    class Expanding {
    public:
        Expanding(FoldingPath& path, data::view::DataView& view)
            : path_(path), outer_(std::exchange(path.current_, &view)) {}
        Expanding(const Expanding&) = delete;
        Expanding& operator=(const Expanding&) = delete;
        ~Expanding() { path_.current_ = outer_; }

    private:
        FoldingPath& path_;
        data::view::DataView* outer_;
    };

    // Before the search recurses into side `side` of `children` (made)
    // with `child_depth` levels to go, from within the expansion of their
    // parent.
    void before_child(data::view::ChildViews& children, int side, std::uint64_t child_depth) {
        if (current_ != nullptr && child_depth > 2 && current_->size() >= fold_rows) {
            children.fold_parent(*current_, side);
        }
    }

private:
    // The view of the node being expanded; null at the root.
    data::view::DataView* current_ = nullptr;
};

}  // namespace contree::algorithms::shared
