// The pass budgets of ConTree-LDS: the sequences both schedules hand out,
// their bounds (no candidate, no discrepancy), exhaustion that sticks, and
// the whole rectangle covered exactly once in the documented order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "contree/common/budget_schedule/diagonal.hpp"
#include "contree/common/budget_schedule/square.hpp"

namespace {

using contree::common::budget_schedule::BudgetPair;
using contree::common::budget_schedule::BudgetSchedule;
using contree::common::budget_schedule::Diagonal;
using contree::common::budget_schedule::PassFlags;
using contree::common::budget_schedule::Square;

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// first, then next until none; then three more calls must also give none.
Pairs sequence(BudgetSchedule& schedule) {
    Pairs out;
    // The starting pair comes from first alone; the first call of next already gives the second
    // pair.
    const BudgetPair first = schedule.first();
    out.emplace_back(first.a, first.b);
    PassFlags flags;
    // The guard turns a schedule that never ends into a test failure instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::optional<BudgetPair> pair = schedule.next(flags);
        if (!pair) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_FALSE(schedule.next(flags).has_value());
            }
            return out;
        }
        out.emplace_back(pair->a, pair->b);
        flags.improved = !flags.improved;  // no schedule may read the flags
    }
    ADD_FAILURE() << "the schedule never ran out";
    return out;
}

TEST(BudgetSchedule, SequencesOfBothKinds) {
    struct Case {
        const char* what;
        std::unique_ptr<BudgetSchedule> schedule;
        Pairs expected;
    };
    std::vector<Case> cases;
    // Here a runs from 0 to D inclusive but b only from 0 to T - 1, so D=1 and T=2 give four
    // pairs, ordered by their sum and then by a.
    cases.push_back({"diagonal D=1 T=2", std::make_unique<Diagonal>(1, 2),
                     {{0, 0}, {0, 1}, {1, 0}, {1, 1}}});
    cases.push_back({"diagonal D=2 T=3", std::make_unique<Diagonal>(2, 3),
                     {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1}, {2, 0}, {1, 2}, {2, 1}, {2, 2}}});
    // Once the sum passes T - 1, a can no longer start at 0: for sum 2, the pair (0, 2) is out of
    // range and the diagonal starts at (1, 1).
    cases.push_back({"diagonal D=3 T=2", std::make_unique<Diagonal>(3, 2),
                     {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}});
    // With T=0 no b is in range, yet the starting pair is still handed out, and D has no effect.
    cases.push_back({"diagonal T=0", std::make_unique<Diagonal>(5, 0), {{0, 0}}});
    cases.push_back({"diagonal D=0 T=4", std::make_unique<Diagonal>(0, 4),
                     {{0, 0}, {0, 1}, {0, 2}, {0, 3}}});
    cases.push_back({"diagonal D=0 T=1", std::make_unique<Diagonal>(0, 1), {{0, 0}}});
    // Shell k lists a = k with each b below k, then b = k with a rising from 0 to k. Shell 2 is
    // therefore (2, 0), (2, 1), then (0, 2), (1, 2), (2, 2).
    cases.push_back({"square D=2 T=3 first", std::make_unique<Square>(2, 3, true),
                     {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}});
    // With the last argument false, b stays at 0 whatever T is, and only a advances up to D.
    cases.push_back({"square D=3 T=9 mid", std::make_unique<Square>(3, 9, false),
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}}});
    // T=0 behaves like a single column b = 0, so a still runs through its full range, unlike
    // Diagonal, which stops after one pair.
    cases.push_back({"square T=0 first", std::make_unique<Square>(3, 0, true),
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}}});
    cases.push_back({"square D=0 T=4 first", std::make_unique<Square>(0, 4, true),
                     {{0, 0}, {0, 1}, {0, 2}, {0, 3}}});
    cases.push_back({"square D=0 mid", std::make_unique<Square>(0, 4, false), {{0, 0}}});
    // Shells past D keep only their b = k part with a capped at D: shell 2 is (0, 2), (1, 2).
    cases.push_back({"square D=1 T=4 first", std::make_unique<Square>(1, 4, true),
                     {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}});
    for (Case& c : cases) {
        EXPECT_EQ(sequence(*c.schedule), c.expected) << c.what;
    }
}

TEST(BudgetSchedule, FirstChangesNothingAndIsTheStartingPair) {
    Diagonal diagonal(2, 2);
    EXPECT_EQ(diagonal.first(), (BudgetPair{0, 0}));
    EXPECT_EQ(diagonal.first(), (BudgetPair{0, 0}));
    EXPECT_EQ(diagonal.next({}), (BudgetPair{0, 1}));
    // Diagonal's first reports the pair handed out last.
    EXPECT_EQ(diagonal.first(), (BudgetPair{0, 1}));
    Square square(2, 2, true);
    // Calling next without first still skips (0, 0), so the starting pair counts as handed out
    // from construction.
    EXPECT_EQ(square.next({}), (BudgetPair{1, 0}));
    // Unlike Diagonal, Square keeps reporting the starting pair after next has advanced.
    EXPECT_EQ(square.first(), (BudgetPair{0, 0}));
}

// Every pair of the rectangle exactly once: Diagonal by (a + b, a), Square
// by shells of non-decreasing max(a, b).
TEST(BudgetSchedule, EachCoversTheRectangleOnceInItsOrder) {
    // t starts at 1 because for T=0 the rectangle is empty while both schedules still hand out at
    // least one pair.
    for (std::uint64_t d = 0; d <= 6; ++d) {
        for (std::uint64_t t = 1; t <= 7; ++t) {
            Pairs all;
            for (std::uint64_t a = 0; a <= d; ++a) {
                for (std::uint64_t b = 0; b < t; ++b) {
                    all.emplace_back(a, b);
                }
            }
            // Sorting by sum and then by a puts (0, 2), (1, 1), (2, 0) in that order, which fixes
            // the whole sequence and not just its members.
            Pairs by_diagonal = all;
            std::sort(by_diagonal.begin(), by_diagonal.end(), [](const auto& x, const auto& y) {
                return std::make_tuple(x.first + x.second, x.first) <
                       std::make_tuple(y.first + y.second, y.first);
            });
            Diagonal diagonal(d, t);
            EXPECT_EQ(sequence(diagonal), by_diagonal) << "D " << d << " T " << t;

            Square square(d, t, true);
            const Pairs shells = sequence(square);
            EXPECT_EQ(std::set(shells.begin(), shells.end()), std::set(all.begin(), all.end()));
            // Equal sets alone would let a repeated pair through; the equal size rules that out.
            EXPECT_EQ(shells.size(), all.size());
            // Only the shell number is checked here, so the order inside a shell rests on the
            // fixed sequences above. A step from (1, 1) to (2, 0) passes, as the maximum goes from
            // 1 to 2.
            for (std::size_t i = 1; i < shells.size(); ++i) {
                EXPECT_LE(std::max(shells[i - 1].first, shells[i - 1].second),
                          std::max(shells[i].first, shells[i].second));
            }
        }
    }
}

}  // namespace
