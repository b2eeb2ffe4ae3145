// The four heuristics on a small hand-checked cover: scores, best-first
// orders, ties kept in list order, and the degenerate covers and lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quorra/oracle/brute_force.hpp"
#include "quorra/oracle/columns_data.hpp"
#include "quorra/algorithms/common/heuristics/gini_index.hpp"
#include "quorra/algorithms/common/heuristics/helpers/entropy.hpp"
#include "quorra/algorithms/common/heuristics/helpers/scorers.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/heuristics/no_heuristic.hpp"
#include "quorra/algorithms/common/heuristics/weighted_entropy.hpp"

namespace {

namespace heuristics = quorra::algorithms::common::heuristics;
namespace helpers = heuristics::helpers;
using Candidates = std::vector<std::uint64_t>;

// Score expected from weighted entropy when a side of the split is empty; in an ascending order it
// falls after each finite score.
constexpr double inf = std::numeric_limits<double>::infinity();

// Eight rows, classes 0 0 0 0 1 1 1 1. f0 separates the classes, f1 and its
// copy f3 say nothing, f2 is nearly as good as f0, f4 is 1 everywhere.
oracle::Dataset small_data() {
    // Each inner list is one feature over the eight rows, so it must stay as long as the label
    // list. The expected orders, scores and counts in the tests below are worked out from these
    // columns; changing a bit here means deriving them again.
    return oracle::columns_data(
        {
            {0, 0, 0, 0, 1, 1, 1, 1},
            {0, 1, 0, 1, 0, 1, 0, 1},
            {0, 0, 0, 1, 1, 1, 1, 1},
            {0, 1, 0, 1, 0, 1, 0, 1},
            {1, 1, 1, 1, 1, 1, 1, 1},
        },
        {0, 0, 0, 0, 1, 1, 1, 1}, 2);
}

// H(1/5, 4/5) = 0.7219280948873623 bits, the entropy of f2's value-1 side.
const double entropy_1_4 = helpers::entropy(std::vector<std::uint64_t>{1, 4});

// One call of compute: the list handed in, and the list and scores that must come out.
struct OrderCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    std::string name;
    std::shared_ptr<heuristics::Heuristic> heuristic;
    Candidates input;
    Candidates order;
    // Lines up with order, not with input: in the reversed gain case scores[0] = 1.0 belongs to
    // f0, although the input list starts with f4.
    std::vector<double> scores;
};

// Each heuristic gets the same features in ascending and in reversed list order. The scores agree
// between the two runs, so only the tied features may change places.
std::vector<OrderCase> order_cases() {
    const auto ig = std::make_shared<heuristics::InformationGain>();
    const auto we = std::make_shared<heuristics::WeightedEntropy>();
    const auto gini = std::make_shared<heuristics::GiniIndex>();
    // f2 sends three rows of class 0 to its value-0 side (entropy 0, weight 3/8) and rows (1, 4)
    // to its value-1 side (weight 5/8). The parent (4, 4) has 1 bit, so the gain is 1 - 0.625 *
    // 0.7219, about 0.549.
    const double ig2 = 1.0 - (0.375 * 0.0 + 0.625 * entropy_1_4);
    // The same weighted sum without the subtraction from the parent, about 0.451; here lower is
    // better.
    const double we2 = 0.375 * 0.0 + 0.625 * entropy_1_4;
    return {
        // Highest gain first; the three zero gains keep their list order,
        // which a reversed ascending sort would not.
        {"information_gain", ig, {0, 1, 2, 3, 4}, {0, 2, 1, 3, 4}, {1.0, ig2, 0.0, 0.0, 0.0}},
        {"information_gain_reversed_list", ig, {4, 3, 2, 1, 0}, {0, 2, 4, 3, 1}, {1.0, ig2, 0.0, 0.0, 0.0}},
        // The constant f4 has an empty value-0 side: +infinity, last.
        {"weighted_entropy", we, {0, 1, 2, 3, 4}, {0, 2, 1, 3, 4}, {0.0, we2, 1.0, 1.0, inf}},
        {"weighted_entropy_reversed_list", we, {4, 3, 2, 1, 0}, {0, 2, 3, 1, 4}, {0.0, we2, 1.0, 1.0, inf}},
        // Under Gini the empty side adds 0.0, so f4 ties with f1 and f3.
        {"gini", gini, {0, 1, 2, 3, 4}, {0, 2, 1, 3, 4}, {0.0, 0.2, 0.5, 0.5, 0.5}},
        {"gini_reversed_list", gini, {4, 3, 2, 1, 0}, {0, 2, 4, 3, 1}, {0.0, 0.2, 0.5, 0.5, 0.5}},
    };
}

class HeuristicOrder : public ::testing::TestWithParam<OrderCase> {};

// Sorts a copy of the input in place and checks that the returned scores follow the new order of
// the list.
TEST_P(HeuristicOrder, OrdersBestFirstAndKeepsTies) {
    const OrderCase& c = GetParam();
    auto cover = oracle::make_cover(small_data());
    Candidates candidates = c.input;
    // Taken before the call, because equal contents alone could not tell a list reordered in place
    // from one replaced by a new buffer.
    const auto* storage = candidates.data();
    const std::vector<double> scores = c.heuristic->compute(cover, candidates);
    EXPECT_EQ(candidates, c.order);
    EXPECT_EQ(candidates.data(), storage) << "the list must keep its storage";
    // Fatal on a mismatch, since the loop below indexes both vectors by the same position.
    ASSERT_EQ(scores.size(), c.scores.size());
    for (std::size_t k = 0; k < scores.size(); ++k) {
        // Allows a few units in the last place for the computed entropies; two infinities of the
        // same sign still compare equal.
        EXPECT_DOUBLE_EQ(scores[k], c.scores[k]) << "position " << k;
    }
    // Scoring has to leave the cover as it found it: all eight rows present and no branch left on
    // the history.
    EXPECT_EQ(cover.count(), 8U);
    EXPECT_TRUE(cover.history().empty());
}

INSTANTIATE_TEST_SUITE_P(SmallCover, HeuristicOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) { return info.param.name; });

// Includes NoHeuristic, which returns no scores, so this list suits only properties that hold
// without scoring.
std::vector<std::shared_ptr<heuristics::Heuristic>> all_heuristics() {
    return {std::make_shared<heuristics::NoHeuristic>(), std::make_shared<heuristics::InformationGain>(),
            std::make_shared<heuristics::WeightedEntropy>(), std::make_shared<heuristics::GiniIndex>()};
}

TEST(Heuristics, EmptyCandidateListGivesNoScores) {
    for (const auto& heuristic : all_heuristics()) {
        auto cover = oracle::make_cover(small_data());
        Candidates candidates;
        EXPECT_TRUE(heuristic->compute(cover, candidates).empty());
        EXPECT_TRUE(candidates.empty());
        EXPECT_EQ(cover.count(), 8U);
    }
}

// The list is sorted neither by feature number nor by score, so a stray sort would show. An empty
// result means that nothing was scored, and callers cannot index it by candidate.
TEST(Heuristics, NoHeuristicKeepsOrderWithoutScores) {
    auto cover = oracle::make_cover(small_data());
    Candidates candidates{3, 0, 4, 1};
    EXPECT_TRUE(heuristics::NoHeuristic().compute(cover, candidates).empty());
    EXPECT_EQ(candidates, (Candidates{3, 0, 4, 1}));
}

// A list of one needs no sorting but must still be scored. The counter catches both a skipped call
// and a second one, for example from a comparison that scores again.
TEST(Heuristics, SingleCandidateIsScoredOnceAndStays) {
    auto cover = oracle::make_cover(small_data());
    Candidates candidates{2};
    int calls = 0;
    const auto scores = heuristics::InformationGain().compute_with_scorer(
        cover, candidates,
        [&calls](auto parent, auto left, auto right, double s) {
            ++calls;
            return helpers::gini_index(parent, left, right, s);
        },
        0.0, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(candidates, (Candidates{2}));
    ASSERT_EQ(scores.size(), 1U);
    // Gini of f2: the value-0 side is pure and adds 0, the value-1 side adds 5 * (1 - 0.04 - 0.64)
    // = 1.6, and 1.6 / 8 = 0.2. It also shows that the given scorer was used, as the gain would be
    // about 0.549.
    EXPECT_DOUBLE_EQ(scores[0], 0.2);
}

TEST(Heuristics, ScorerSeesParentAndBothChildren) {
    auto cover = oracle::make_cover(small_data());
    // A branch is coded as 2 * feature + value, so 3 keeps the rows with f1 = 1, and 2 * 0 in the
    // pure-node test keeps those with f0 = 0.
    cover.branch_on(2 * 1 + 1);  // rows with f1 = 1: rows 1, 3, 5, 7
    Candidates candidates{2};
    std::vector<std::vector<std::uint64_t>> seen;
    (void)heuristics::NoHeuristic().compute_with_scorer(
        cover, candidates,
        [&seen](auto parent, auto left, auto right, double s) {
            // Copies the counts, so the check after the call does not depend on how long the
            // scorer's arguments stay valid.
            seen.emplace_back(parent.begin(), parent.end());
            seen.emplace_back(left.begin(), left.end());
            seen.emplace_back(right.begin(), right.end());
            return s;
        },
        7.0, false);
    // Among rows 1, 3, 5, 7 (classes 0 0 1 1), f2 is 0 only on row 1.
    EXPECT_EQ(seen, (std::vector<std::vector<std::uint64_t>>{{2, 2}, {1, 0}, {1, 2}}));
    // The branch made by the test itself must survive: scoring may undo only what it added, not
    // reset the cover to its root.
    EXPECT_EQ(cover.count(), 4U);
    EXPECT_EQ(cover.history().size(), 1U);
}

// NaN compares false with everything, so a plain less-than is no strict weak order and sorting
// with it is undefined. Both directions are run because NaN must come last in each, not merely at
// the end where large values go.
TEST(Heuristics, NanScoresSortLastWithoutBreakingTheSort) {
    for (const bool ascending : {true, false}) {
        auto cover = oracle::make_cover(small_data());
        Candidates candidates{0, 1, 2, 3, 4};
        const auto scores = heuristics::NoHeuristic().compute_with_scorer(
            cover, candidates,
            [](auto, auto left, auto, double) {
                // f1, f3 (left (2, 2)) score NaN; the others by their value-0 class 0 count.
                return left[0] == 2 ? std::nan("") : static_cast<double>(left[0]);
            },
            0.0, ascending);
        ASSERT_EQ(scores.size(), 5U);
        // Tested with isnan because NaN is not equal to itself. The candidates checked next show
        // that f1 stays ahead of f3, so NaN scores tie in list order too.
        EXPECT_TRUE(std::isnan(scores[3]) && std::isnan(scores[4]));
        EXPECT_EQ(candidates[3], 1U);
        EXPECT_EQ(candidates[4], 3U);
        // f4 scores 0, f2 scores 3, f0 scores 4.
        EXPECT_EQ(candidates[0], ascending ? 4U : 0U);
        // f2 lies between the other two in either direction, so checking both ends settles the
        // finite part.
        EXPECT_EQ(candidates[2], ascending ? 0U : 4U);
    }
}

// A cover with no rows, and one with rows but no classes: every candidate
// scores the neutral value and the orders stay as given.
TEST(Heuristics, CoverWithoutRowsOrClassesKeepsOrder) {
    oracle::Dataset no_rows;
    no_rows.n_features = 3;
    no_rows.n_classes = 2;
    // Keeps the rows and labels but declares no classes, so make_cover builds no class bitsets and
    // every class count is an empty list.
    oracle::Dataset no_classes = small_data();
    no_classes.n_classes = 0;
    for (const oracle::Dataset& data : {no_rows, no_classes}) {
        struct Expect {
            std::shared_ptr<heuristics::Heuristic> heuristic;
            double score;
        };
        // The neutral value differs: gain and Gini give 0.0, while weighted entropy gives infinity
        // because both sides count as empty.
        for (const Expect& e : {Expect{std::make_shared<heuristics::InformationGain>(), 0.0},
                                Expect{std::make_shared<heuristics::WeightedEntropy>(), inf},
                                Expect{std::make_shared<heuristics::GiniIndex>(), 0.0}}) {
            auto cover = oracle::make_cover(data);
            // Only features 0 to 2 may be listed, since the cover without rows has just three.
            Candidates candidates{2, 0, 1};
            const auto scores = e.heuristic->compute(cover, candidates);
            EXPECT_EQ(candidates, (Candidates{2, 0, 1}));
            EXPECT_EQ(scores, (std::vector<double>{e.score, e.score, e.score}));
        }
    }
}

// A parent of one class has entropy 0, so no split can gain anything and the whole list is a tie.
TEST(Heuristics, PureNodeHasNoInformationGain) {
    auto cover = oracle::make_cover(small_data());
    cover.branch_on(2 * 0);  // f0 = 0: the four rows of class 0
    Candidates candidates{4, 2, 1, 3};
    const auto scores = heuristics::InformationGain().compute(cover, candidates);
    EXPECT_EQ(candidates, (Candidates{4, 2, 1, 3}));
    // Compared exactly: a tiny rounding residue in one gain would be enough to break the tie and
    // reorder the list.
    EXPECT_EQ(scores, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
}

TEST(Scorers, TableOfValues) {
    using V = std::vector<std::uint64_t>;
    struct Case {
        V parent, left, right;
        double gain, weighted, gini;
    };
    // About 0.811 bits. In the last table entry the left side (1, 3, 0) holds half of the rows and
    // the right side is pure, so the weighted entropy is 0.5 * h13.
    const double h13 = helpers::entropy(V{1, 3});
    const Case cases[] = {
        {{}, {}, {}, 0.0, inf, 0.0},
        {{0, 0}, {0, 0}, {0, 0}, 0.0, inf, 0.0},
        {{4, 4}, {4, 0}, {0, 4}, 1.0, 0.0, 0.0},
        {{4, 4}, {0, 0}, {4, 4}, 0.0, inf, 0.5},
        {{3, 1}, {3, 1}, {0, 0}, 0.0, inf, (4.0 * (1.0 - (0.5625 + 0.0625))) / 4.0},
        {{2, 2}, {1, 1}, {1, 1}, 0.0, 1.0, 0.5},
        {{1, 3, 4}, {1, 3, 0}, {0, 0, 4}, helpers::entropy(V{1, 3, 4}) - 0.5 * h13, 0.5 * h13, 1.5 / 8.0},
    };
    for (const Case& c : cases) {
        // Only information_gain needs the parent's entropy. The other two scorers get 123.0
        // instead, which would spoil their results if they used it.
        const double s = helpers::entropy(c.parent);
        EXPECT_DOUBLE_EQ(helpers::information_gain(c.parent, c.left, c.right, s), c.gain);
        EXPECT_DOUBLE_EQ(helpers::weighted_entropy(c.parent, c.left, c.right, 123.0), c.weighted);
        EXPECT_DOUBLE_EQ(helpers::gini_index(c.parent, c.left, c.right, 123.0), c.gini);
    }
}

// A class with count 0 must add nothing, although 0 * log2(0) evaluates to NaN, and an empty total
// must not be divided by. Uniform counts over 2 or 4 classes give whole bits and are compared
// exactly.
TEST(Scorers, EntropyInBits) {
    using V = std::vector<std::uint64_t>;
    EXPECT_EQ(helpers::entropy(V{}), 0.0);
    EXPECT_EQ(helpers::entropy(V{0, 0}), 0.0);
    EXPECT_EQ(helpers::entropy(V{5, 0}), 0.0);
    EXPECT_EQ(helpers::entropy(V{3, 3}), 1.0);
    EXPECT_EQ(helpers::entropy(V{1, 1, 1, 1}), 2.0);
    // Pins the constant that order_cases builds its expected scores from, so those do not rest on
    // the entropy function alone.
    EXPECT_DOUBLE_EQ(entropy_1_4, 0.7219280948873623);
}

}  // namespace
