// The discrepancy cap in closed form against its sum written out, its
// exhaustive floor, and its ceiling for huge inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "contree/algorithms/contree_lds/discrepancy_cap.hpp"

namespace {

using contree::algorithms::contree_lds::discrepancy_cap_for;
using contree::algorithms::contree_lds::discrepancy_ceiling;

TEST(DiscrepancyCap, ClosedFormEqualsTheSumAndAllowsAnExhaustivePass) {
    for (std::uint64_t f = 0; f <= 12; ++f) {
        for (std::uint64_t depth = 0; depth <= 15; ++depth) {
            for (std::uint64_t general = 0; general <= depth; ++general) {
                std::uint64_t sum = f;
                for (std::uint64_t i = 1; i + 1 <= depth; ++i) {
                    sum += f > i ? f - i : 0;
                }
                const std::uint64_t exhaustive = (f == 0 ? 0 : f - 1) * general;
                EXPECT_EQ(discrepancy_cap_for(f, depth, general), std::max(sum, exhaustive))
                    << "F " << f << " depth " << depth << " general " << general;
            }
        }
    }
}

TEST(DiscrepancyCap, HugeInputsStayBelowTheCeiling) {
    const std::uint64_t huge = ~std::uint64_t{0};
    EXPECT_EQ(discrepancy_cap_for(huge, huge, huge), discrepancy_ceiling);
    EXPECT_EQ(discrepancy_cap_for(3, huge, huge), discrepancy_ceiling);
    EXPECT_EQ(discrepancy_cap_for(huge, 1, 0), discrepancy_ceiling);
    // The sum stops growing once i reaches F: 4 + 3 + 2 + 1 = 10.
    EXPECT_EQ(discrepancy_cap_for(4, 1000, 0), 10U);
    EXPECT_EQ(discrepancy_cap_for(2, 6, 4), 4U);  // (F - 1) x 4 general levels beats 2 + 1
}

}  // namespace
