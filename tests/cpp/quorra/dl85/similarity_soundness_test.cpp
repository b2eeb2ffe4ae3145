// The similarity bound assumes that a row outside a node lowers its error by
// at most 1 and that a node can always use the tree of a node with more of
// the same rows. Neither holds for an error function whose rows cost more
// than 1, nor with a minimum support above 1 (a split may need the extra
// rows to be allowed at all). On these data sets an unrestricted bound
// prunes the optimal tree away; the search must still find it.
#include <gtest/gtest.h>

#include "quorra/dl85/dl85_fixture.hpp"

namespace dl85_oracle {
namespace {

struct Case {
    const char* name;
    std::size_t n_classes;
    std::vector<std::vector<int>> rows;
    std::vector<std::uint64_t> labels;
    Options options;
    double optimum;
};

Options with(std::uint64_t min_sup, bool always_sort, const char* heuristic, std::vector<double> weights) {
    Options o;
    o.max_depth = 3;
    o.min_sup = min_sup;
    o.similarity_lb = true;
    o.dynamic_branching = true;
    o.always_sort = always_sort;
    o.heuristic = heuristic;
    o.weights = std::move(weights);
    return o;
}

std::vector<Case> cases() {
    return {
        {"minimum support 2",
         2,
         {{1, 0, 0, 0, 0}, {0, 1, 1, 1, 1}, {0, 0, 1, 0, 0}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0},
          {1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {1, 1, 1, 0, 0}, {0, 1, 1, 1, 1},
          {0, 0, 1, 0, 1}, {0, 0, 1, 0, 1}, {0, 1, 1, 0, 0}, {1, 0, 1, 1, 0}, {0, 1, 0, 1, 1}, {0, 0, 1, 0, 0}},
         {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0},
         with(2, true, "information_gain", {}),
         0.0},
        {"rows weighted by class",
         3,
         {{0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 0, 0},
          {0, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1, 1, 1},
          {1, 0, 1, 1, 0, 1, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 1, 1, 1, 0, 0, 1}},
         {0, 1, 0, 2, 1, 0, 0, 0, 0, 0, 1, 0},
         with(1, false, "none", {3.0, 3.0, 4.0}),
         3.0},
    };
}

TEST(DL85Similarity, BoundIsNotUsedWhereItDoesNotHold) {
    for (const Case& c : cases()) {
        const oracle::Dataset data = table(c.rows.front().size(), c.rows, c.labels, c.n_classes);
        const Options& o = c.options;
        const LeafFunction leaf = make_leaf(o);
        ASSERT_EQ(BruteForce(data, o.min_sup, leaf).optimum(o.max_depth), c.optimum) << c.name;
        auto cover = oracle::make_cover(data);
        DL85 search = make_search(o);
        const FitOutcome outcome = fit(search, cover);
        EXPECT_EQ(outcome.status, rules::SearchStatus::Optimal) << c.name;
        EXPECT_EQ(tree_error(search.tree()), c.optimum) << c.name;
        EXPECT_FALSE(check_tree(search.tree(), data, o.max_depth, o.min_sup, leaf)) << c.name;
    }
}

}  // namespace
}  // namespace dl85_oracle
