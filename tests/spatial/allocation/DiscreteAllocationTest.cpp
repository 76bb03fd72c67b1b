// The solver's own rules: prices, the acceptance of a claim and the check of a routing over the region network.
#include "spatial/allocation/DiscreteAllocation.h"

#include "core/errors/KelException.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kel;
using namespace kel::allocation;

// Checks the building blocks of the allocation solver on small hand-made inputs, without running a
// whole allocation. The first two cases work on plain values: prices and single claims. The third
// builds a network of two regions and feeds flows to CheckSolution, which reports a broken bound
// by throwing. The cases share no state and can run in any order.
TEST(DiscreteAllocationTest, PricesCompareLexicographicallyAndWrapIn32Bits) {
    // The value decides before the tie break: 1 < 2 settles it although 5 > -7.
    EXPECT_LT((ShadowPrice{1, 5}), (ShadowPrice{2, -7}));
    EXPECT_LT((ShadowPrice{1, -5}), (ShadowPrice{1, 4}));
    const ShadowPrice top{std::numeric_limits<Int32>::max(), 0};
    EXPECT_EQ((top + ShadowPrice{1, 0}).value, std::numeric_limits<Int32>::min());
    // The negation of the lowest Int32 does not fit and wraps to itself, while the tie break is
    // negated on its own.
    EXPECT_EQ((-ShadowPrice{std::numeric_limits<Int32>::min(), 3}),
              (ShadowPrice{std::numeric_limits<Int32>::min(), -3}));
    EXPECT_STREQ(ShadowPriceText(ShadowPrice{-9999, 12}).c_str(), "{null, 12}");
    EXPECT_STREQ(ShadowPriceText(ShadowPrice{0, -9998}).c_str(), "{0, -9998}");
}

TEST(DiscreteAllocationTest, AClaimIsMetWithinItsRangeOnlyAtAPriceThatDoesNotPullCells) {
    struct Case {
        UInt32 min, max, allocated;
        ShadowPrice price;
        bool satisfied;
    };
    // Strictly between min and max the price may be at most {0, 0}, so a tie break of 1 is enough
    // to fail. At either bound a positive price passes too, and outside the range no price in the
    // table helps.
    const Case cases[] = {
        {2, 5, 3, {0, 0}, true},   {2, 5, 3, {-1, 0}, true},  {2, 5, 3, {0, 1}, false},
        {2, 5, 2, {4, 0}, true},   {2, 5, 5, {9, 9}, true},   {2, 5, 5, {-9, 0}, true},
        {2, 5, 1, {-1, 0}, false}, {2, 5, 6, {-1, 0}, false}, {0, 0, 0, {3, 0}, true},
    };
    for (const Case& c : cases) {
        Claim claim;
        claim.min = c.min;
        claim.max = c.max;
        claim.allocated = c.allocated;
        claim.price = c.price;
        EXPECT_EQ(DiscreteAllocation::IsClaimSatisfied(claim), c.satisfied)
            << c.min << " " << c.max << " " << c.allocated << " " << c.price.value << "," << c.price.tieBreak;
    }
}

TEST(DiscreteAllocationTest, TheSolutionCheckNamesTheFirstBrokenBoundAtomicRegionsFirst) {
    RegionNetwork network(2, 2, 2);
    network.AddArc(0, 0);
    network.AddArc(1, 1);
    const UInt64 cells[] = {3, 4};
    // Turns the exception into its text; an empty string means that the check passed.
    auto error = [&](const UInt64(&flows)[2], const UInt64(&lower)[2], const UInt64(&upper)[2]) {
        try {
            CheckSolution(network, cells, cells, lower, upper, flows);
        } catch (const KelException& e) {
            return std::string(e.GetAsText().c_str());
        }
        return std::string();
    };
    // Bounds are inclusive: flow 3 equals its maximum and flow 4 its minimum.
    EXPECT_EQ(error({3, 4}, {0, 4}, {3, 4}), "");
    // The minima of 9 are broken as well, so this text shows that the atomic regions are checked
    // first.
    EXPECT_NE(error({2, 4}, {9, 9}, {9, 9}).find("atomic region 0 was assigned totalFlow 2, but has at least 3 cells"),
              std::string::npos);
    EXPECT_NE(error({3, 4}, {0, 5}, {3, 9})
                  .find("unique region 1 was assigned totalFlow 4, but its total minimum claim is 5 cells"),
              std::string::npos);
    EXPECT_NE(error({3, 4}, {0, 0}, {2, 9})
                  .find("unique region 0 was assigned totalFlow 3, but its total maximum claim is 2 cells"),
              std::string::npos);
}
