// Folding a view while its children stand for it: rebuilt from the children
// of any split, it must be the view it was, field for field (lists, split
// indices, Gini orders, row bits), and the children of a folded parent must
// still answer every question the searches ask of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "contree/data/view/child_views.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/data/view/row_positions.hpp"
#include "contree/depth2/depth2_fixture.hpp"

namespace {

using contree::data::view::ChildViews;
using contree::data::view::DataView;
using contree::data::view::RowPositions;

void expect_same_view(const DataView& got, const DataView& want, int round) {
    EXPECT_EQ(got.instances, want.instances) << round;
    EXPECT_EQ(got.instances.size, want.instances.size) << round;
    EXPECT_EQ(got.positions, want.positions) << round;
    EXPECT_EQ(got.split_indices, want.split_indices) << round;
    EXPECT_EQ(got.heuristics, want.heuristics) << round;
    EXPECT_EQ(got.label_counts, want.label_counts) << round;
    EXPECT_EQ(got.size(), want.size()) << round;
}

// Views of random problems, two levels of random splits below the root, so
// that the folded views are children themselves.
std::vector<DataView> random_views(std::mt19937_64& random, const contree_test::Problem& p, bool gini) {
    std::vector<DataView> views{DataView::root(p.dataset, gini)};
    for (int step = 0; step < 4; ++step) {
        const DataView& parent = views[random() % views.size()];
        if (parent.size() < 2) {
            continue;
        }
        const auto [left, right] =
            DataView::split(parent, random() % parent.n_features(), 1 + random() % (parent.size() - 1));
        views.push_back(left);
        views.push_back(right);
    }
    return views;
}

TEST(ViewFolding, UnfoldingFromAnySplitRebuildsTheView) {
    std::mt19937_64 random(31);
    for (int round = 0; round < 300; ++round) {
        const contree_test::Problem p = contree_test::random_problem(random);
        const bool gini = round % 2 == 0;
        for (const DataView& original : random_views(random, p, gini)) {
            const std::uint64_t f = random() % original.n_features();
            const std::uint64_t k = random() % (original.size() + 1);
            auto [left, right] = DataView::split(original, f, k);
            DataView view = original;
            view.fold();
            EXPECT_TRUE(view.positions.empty() && view.split_indices.empty() && view.instances.words.empty());
            EXPECT_EQ(view.size(), original.size());
            EXPECT_EQ(view.label_counts, original.label_counts);
            EXPECT_EQ(view.heuristics.order, original.heuristics.order);
            // A waiting child may have given back its row bits.
            if (round % 3 == 0) {
                left.release_rows();
            }
            view.unfold(left, right);
            expect_same_view(view, original, round);
        }
    }
}

TEST(ViewFolding, ReleasedRowsAreRebuiltFromTheLists) {
    std::mt19937_64 random(32);
    for (int round = 0; round < 200; ++round) {
        const contree_test::Problem p = contree_test::random_problem(random);
        for (const DataView& original : random_views(random, p, false)) {
            DataView view = original;
            view.release_rows();
            EXPECT_TRUE(view.rows_released() || original.n_rows == 0);
            view.rebuild_rows();
            EXPECT_FALSE(view.rows_released());
            expect_same_view(view, original, round);
        }
    }
}

TEST(ViewFolding, ChildrenOfAFoldedParentAnswerAsBefore) {
    std::mt19937_64 random(33);
    for (int round = 0; round < 300; ++round) {
        const contree_test::Problem p = contree_test::random_problem(random);
        const RowPositions rows(p.dataset);
        for (const DataView& original : random_views(random, p, round % 2 == 0)) {
            const std::uint64_t f = random() % original.n_features();
            const std::uint64_t k = random() % (original.size() + 1);
            const auto made = DataView::split(original, f, k);
            DataView parent = original;
            ChildViews children(parent, f, k, round % 2 == 0 ? &rows : nullptr);
            const std::uint64_t cut = children.cut_position();
            const int searched = static_cast<int>(random() % 2);
            (void)children.view(searched);
            children.fold_parent(parent, searched);
            EXPECT_TRUE(children.parent_folded());
            EXPECT_EQ(children.cut_position(), cut);
            for (const int side : {searched, 1 - searched}) {
                const DataView& child = side == 0 ? made.first : made.second;
                std::vector<std::uint64_t> want;
                child.bounding_box(want);
                std::vector<std::uint64_t> box;
                children.bounding_box(side, box);
                EXPECT_EQ(box, want) << round;
                const auto counts = children.label_counts(side);
                EXPECT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), child.label_counts) << round;
                EXPECT_EQ(children.size(side), child.size());
                // Asked for, the waiting side has its row bits again.
                expect_same_view(children.view(side), child, round);
            }
            // A second fold while folded changes nothing.
            children.fold_parent(parent, 1 - searched);
            children.restore_parent();
            EXPECT_FALSE(children.parent_folded());
            expect_same_view(parent, original, round);
            children.restore_parent();
            expect_same_view(parent, original, round);
        }
    }
}

}  // namespace
