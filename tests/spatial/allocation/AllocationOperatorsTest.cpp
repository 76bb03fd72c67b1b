// discrete_alloc and ipf_alloc called on items made here: the optimum against a brute force, the claims and their
// feasibility, tiles, the threshold, argument checks and the status texts.
#include "AllocationTestSupport.h"

#include "core/errors/MessageCapture.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace kel;
using kel::test::AllocationOperatorsTest;
using kel::test::Outcome;
using kel::test::Problem;

namespace {

/// One partitioning of one region over all cells.
Problem OneRegion(std::vector<std::vector<Int32>> suitability, std::vector<UInt32> minima, std::vector<UInt32> maxima) {
    Problem p;
    // The first row sets the number of cells, so the other rows must be as long. An empty table
    // makes at(0) throw.
    p.cells = UInt32(suitability.at(0).size());
    // One partitioning with one atomic region, which lies in region 0. Tests that need more
    // regions overwrite these fields afterwards, and must then replace the claims as well, since
    // those hold one value per region.
    p.regionOfAtom = {{0}};
    p.regionCounts = {1};
    p.partitioningOfType.assign(suitability.size(), 0);
    // The claims are read by type without a bounds check, so minima and maxima need an entry for
    // each row of suitability.
    for (SizeT t = 0; t != suitability.size(); ++t) {
        p.minima.push_back({minima[t]});
        p.maxima.push_back({maxima[t]});
    }
    p.atomOfCell.assign(p.cells, 0);
    // Moved last, because the number of cells and of types is read from it above.
    p.suitability = std::move(suitability);
    return p;
}

/// The region of the cell in the type's partitioning.
UInt32 RegionOf(const Problem& p, UInt32 type, UInt32 cell) {
    // Goes in two steps, from the cell to its atomic region and from there to the region in the
    // partitioning that the type uses. With regionOfAtom {{1, 0}}, a cell in atomic region 0 lies
    // in region 1. All indices count from 0, whatever the lower bounds of the units are.
    return p.regionOfAtom[p.partitioningOfType[type]][p.atomOfCell[cell]];
}

/// The greatest total suitability of an assignment that meets every claim; -1 when none does.
Int64 BruteForceOptimum(const Problem& p) {
    // Tries all assignments, nrTypes to the power of the number of cells, so it suits small
    // problems: 3 types and 8 cells make 6561 assignments.
    const UInt32 nrTypes = UInt32(p.partitioningOfType.size());
    // Read as a number with one digit per cell in base nrTypes, least significant digit first. It
    // starts at zero, where each cell has type 0.
    std::vector<UInt32> assignment(p.cells, 0);
    Int64 best = -1;
    for (;;) {
        bool meets = true;
        Int64 total = 0;
        for (UInt32 t = 0; t != nrTypes && meets; ++t) {
            // Counted per region of the type's own partitioning, so types with different
            // partitionings can have lists of different lengths.
            std::vector<UInt32> counts(p.minima[t].size(), 0);
            for (UInt32 c = 0; c != p.cells; ++c)
                if (assignment[c] == t)
                    ++counts[RegionOf(p, t, c)];
            // Both bounds are inclusive. A region without cells still has its count of 0 tested
            // against its minimum.
            for (SizeT r = 0; r != counts.size(); ++r)
                meets = meets && p.minima[t][r] <= counts[r] && counts[r] <= p.maxima[t][r];
        }
        if (meets) {
            for (UInt32 c = 0; c != p.cells; ++c)
                total += p.suitability[assignment[c]][c];
            best = std::max(best, total);
        }
        // Adds one to the number, with carry: with two types, {1, 1, 0} becomes {0, 0, 1}.
        UInt32 c = 0;
        while (c != p.cells && ++assignment[c] == nrTypes)
            assignment[c++] = 0;
        // The carry ran past the last cell, so each assignment has had its turn.
        if (c == p.cells)
            return best;
    }
}

/// The text of the error that the action raises; empty when it raises none.
template <typename F>
std::string ErrorOf(F&& action) {
    // Other exceptions are not caught and reach GoogleTest, which reports them as failures of the
    // test.
    try {
        action();
    } catch (const KelException& e) {
        // The text is copied into the returned string before the exception is destroyed.
        return e.GetAsText().c_str();
    }
    // An empty text contains none of the messages that the callers search for, so an action that
    // raises nothing fails their check.
    return {};
}

// The values of landUse are used as row numbers, so they must count from 0 and may not include
// 255, the mark of a cell without a type. Callers make sure that there is an allocation first.
Int64 TotalOf(const Problem& p, const std::vector<UInt8>& landUse) {
    Int64 total = 0;
    for (UInt32 c = 0; c != p.cells; ++c)
        total += p.suitability[landUse[c]][c];
    return total;
}

} // namespace

TEST_F(AllocationOperatorsTest, UntiledWithoutThresholdTheTotalIsTheOptimum) {
    // The seed is fixed and the standard defines the sequence of mt19937, so each run tests the
    // same problems. Adding, removing or reordering a draw changes all problems that follow it.
    std::mt19937 random(7);
    auto draw = [&](UInt32 n) { return UInt32(random() % n); };
    unsigned feasibleCases = 0;
    for (int k = 0; k != 60; ++k) {
        Problem p;
        // 5 to 8 cells and 2 or 3 types keep the brute force within 6561 assignments per problem.
        p.cells = 5 + draw(4);
        const UInt32 nrTypes = 2 + draw(2);
        const UInt32 nrParts = 1 + draw(2);
        const UInt32 nrAtoms = 1 + draw(4);
        for (UInt32 q = 0; q != nrParts; ++q) {
            // Regions are drawn per atomic region, so a region can end up without any. A minimum
            // above 0 there makes the problem infeasible.
            const UInt32 nrRegions = 1 + draw(2);
            std::vector<UInt32> regionOf(nrAtoms);
            for (UInt32& r : regionOf)
                r = draw(nrRegions);
            p.regionOfAtom.push_back(regionOf);
            p.regionCounts.push_back(nrRegions);
        }
        for (UInt32 c = 0; c != p.cells; ++c)
            p.atomOfCell.push_back(draw(nrAtoms));
        for (UInt32 t = 0; t != nrTypes; ++t) {
            // The partitioning is drawn before the claims, because it decides how many regions
            // need one.
            p.partitioningOfType.push_back(UInt8(draw(nrParts)));
            std::vector<UInt32> low, high;
            for (UInt32 r = 0; r != p.regionCounts[p.partitioningOfType[t]]; ++r) {
                // The minimum is 0 to 2 and the maximum lies 0 to 3 above it, so a minimum never
                // exceeds its maximum here. Problems become infeasible through the number of cells
                // instead.
                low.push_back(draw(3));
                high.push_back(low.back() + draw(4));
            }
            p.minima.push_back(low);
            p.maxima.push_back(high);
            std::vector<Int32> s(p.cells);
            // Values run from -30 to 69, so that cells which lose suitability take part too.
            for (Int32& v : s)
                v = Int32(draw(100)) - 30;
            p.suitability.push_back(s);
        }
        const Int64 optimum = BruteForceOptimum(p);
        const Outcome o = Allocate(p);
        // Must hold before landUse is indexed by cell below.
        ASSERT_EQ(o.landUse.size(), p.cells) << "case " << k;
        EXPECT_EQ(o.flag, optimum >= 0) << "case " << k << ": " << o.status;
        if (optimum < 0) {
            // Searching backwards from position 0 can match at the start alone, so this tests the
            // prefix. The reasons after it differ per problem.
            EXPECT_EQ(o.status.rfind("DiscrAlloc.FeasibilityTest failed: ", 0), 0u) << o.status;
            EXPECT_TRUE(std::all_of(o.landUse.begin(), o.landUse.end(), [](UInt8 v) { return v == 255; }));
            // Land use is 255 throughout here, which TotalOf could not use as a row number.
            continue;
        }
        ++feasibleCases;
        // Totals are compared and not the cells, since several assignments can reach the same
        // optimum.
        EXPECT_EQ(TotalOf(p, o.landUse), optimum) << "case " << k;
        EXPECT_NE(o.status.find("which is optimal"), std::string::npos) << o.status;
        // The reported totals are checked against a fresh count of the land use, per region of
        // each type's partitioning.
        for (UInt32 t = 0; t != p.partitioningOfType.size(); ++t) {
            std::vector<UInt32> counts(p.minima[t].size(), 0);
            for (UInt32 c = 0; c != p.cells; ++c)
                counts[RegionOf(p, t, c)] += o.landUse[c] == t;
            EXPECT_EQ(o.totals[t], counts) << "case " << k;
        }
    }
    // Keeps the test from passing on infeasible problems alone, should the draws ever change.
    EXPECT_GT(feasibleCases, 15u);
}

TEST_F(AllocationOperatorsTest, ResultItemsHoldTheAllocationItsPricesAndCounts) {
    // Both types must get exactly two cells. Each cell can have the type it suits best, which
    // already gives two each: 10 + 10 + 6 + 7 = 33, and 33 / 4 = 8.25.
    Problem p = OneRegion({{10, 1, 5, 7}, {1, 10, 6, 6}}, {2, 2}, {2, 2});
    const Outcome o = Allocate(p);
    EXPECT_EQ(o.landUse, (std::vector<UInt8>{0, 1, 1, 0}));
    EXPECT_TRUE(o.flag);
    EXPECT_EQ(o.status, "DiscreAlloc completed with a total magnified suitability of 33 over 4 land units = "
                        "8.250000 per land unit, which is optimal");
    EXPECT_EQ(o.totals, (std::vector<std::vector<UInt32>>{{2}, {2}}));
    // Each cell's bid is its suitability plus the price of its claim.
    ASSERT_EQ(o.bidPrice.size(), 4u);
    // There is one region, so the price of a type's claim is its entry 0.
    for (UInt32 c = 0; c != 4; ++c)
        EXPECT_EQ(o.bidPrice[c], p.suitability[o.landUse[c]][c] + o.shadowPrices[o.landUse[c]][0]);
}

TEST_F(AllocationOperatorsTest, InfeasibleClaimsGiveTheirReasonsAndNoAllocation) {
    struct Case {
        std::vector<UInt32> minima, maxima;
        const char* status;
    };
    // Each claim fails in its own way over 4 cells. With a minimum of 3 above a maximum of 1, the
    // totals 3 and 5 still fit around 4, so just the range is reported. Minima of 3 + 2 = 5 are 1
    // too many, and maxima of 1 + 1 = 2 leave 2 cells without a place. The last two are reported
    // both for the whole and for the region.
    const Case cases[] = {
        {{3, 0},
         {1, 4},
         "DiscrAlloc.FeasibilityTest failed: ClaimRange(type 0 (T0), P0 0) = [min 3, max 1]: minimum > maximum; "},
        {{3, 2},
         {4, 4},
         "DiscrAlloc.FeasibilityTest failed: total of the minimum claims is 5 while there are only 4 allocatable "
         "cells, "
         "total minimum claims should be decreased with at least 1 cells; total minimum claim for Region 0 : P0 0 is 5 "
         "while it has only 4 allocatable cells, total minimum claims for that region should be decreased with at "
         "least "
         "1 cells; "},
        {{0, 0},
         {1, 1},
         "DiscrAlloc.FeasibilityTest failed: there are 4 cells that should be allocated while the total of the maximum "
         "claims is only 2, total maximum claims should be increased with at least 2 cells; total maximum claim for "
         "Atomic Region 0: P0 0 is 2 while it has 4 cells that should be allocated, total maximum claims for that "
         "region "
         "should be increased with at least 2 cells; "},
    };
    for (const Case& c : cases) {
        // The suitabilities play no part in the reasons, as the claims are tested for feasibility
        // against numbers of cells.
        const Outcome o = Allocate(OneRegion({{1, 2, 3, 4}, {4, 3, 2, 1}}, c.minima, c.maxima));
        EXPECT_EQ(o.status, c.status);
        EXPECT_FALSE(o.flag);
        // Without an allocation the result items still exist and are filled with marks: 255 for
        // land use, -9999 for prices and the greatest UInt32 for totals. Readers must test
        // statusFlag before they use these as values.
        EXPECT_EQ(o.landUse, std::vector<UInt8>(4, 255));
        EXPECT_EQ(o.bidPrice, std::vector<Int32>(4, -9999));
        EXPECT_EQ(o.shadowPrices[0], std::vector<Int32>{-9999});
        EXPECT_EQ(o.totals[0], std::vector<UInt32>{0xFFFFFFFF});
    }
}

TEST_F(AllocationOperatorsTest, ClaimsNearTheTop32BitsAreSummedWithoutWrapping) {
    // Two maxima of 2^31 sum to 2^32: in 32 bits that is 0 and a feasible problem would look infeasible.
    const Outcome o = Allocate(OneRegion({{5, 1, 5}, {1, 5, 1}}, {0, 0}, {0x80000000u, 0x80000000u}));
    // The sum has to be compared with the 3 cells in more than 32 bits for the problem to count as
    // feasible.
    EXPECT_TRUE(o.flag) << o.status;
    // The maxima are far above the number of cells and do not bind, so each cell gets the type
    // with suitability 5.
    EXPECT_EQ(o.landUse, (std::vector<UInt8>{0, 1, 0}));
}

TEST_F(AllocationOperatorsTest, ANegativeTotalIsReportedSigned) {
    // Both cells are allocated although each lowers the total, because no threshold is set: -10 -
    // 20 = -30, or -15 per cell.
    const Outcome o = Allocate(OneRegion({{-10, -20}}, {0}, {2}));
    EXPECT_EQ(o.status, "DiscreAlloc completed with a total magnified suitability of -30 over 2 land units = "
                        "-15.000000 per land unit, which is optimal");
}

TEST_F(AllocationOperatorsTest, CellsBelowTheThresholdGetNoType) {
    // Minima of 0 let a cell stay without a type and still leave a feasible problem.
    Problem p = OneRegion({{10, 1, 50}, {1, 2, 60}}, {0, 0}, {3, 3});
    // Cell 1 offers 1 and 2, both below 5, so it gets no type. Cells 0 and 2 each have an option
    // at or above the threshold and take their best, 10 and 60.
    p.threshold = 5;
    const Outcome o = Allocate(p);
    EXPECT_EQ(o.landUse, (std::vector<UInt8>{0, 255, 1}));
    EXPECT_EQ(o.bidPrice[1], -9999);
}

TEST_F(AllocationOperatorsTest, TheStatusNamesBetterOptionsThatTheThresholdBlocked) {
    // Cell 0 cannot go to T1, which it would prefer at the price that T0 needs to give up cell 1.
    Problem p = OneRegion({{10, 20}, {4, 6}}, {0, 0}, {1, 2});
    p.threshold = 5;
    const Outcome o = Allocate(p);
    // The claims are met, so the allocation counts as completed even though it is not optimal. The
    // distance to the optimum is told in the status alone.
    EXPECT_TRUE(o.flag);
    EXPECT_EQ(o.landUse, (std::vector<UInt8>{0, 1}));
    // The bound of 8 is 24 - 16, which is 4 for each of the 2 cells. One cell of the two has a
    // better option, hence 50 percent.
    EXPECT_EQ(o.status, "DiscreAlloc completed with a total magnified suitability of 16 over 2 land units = 8.000000 "
                        "per land unit with at most 8 from optimum due to 1(=50.000000%) better options = 4.000000 per "
                        "land unit due to the threshold blocking effective shadow price adjustments");
}

TEST_F(AllocationOperatorsTest, TiledLandUnitsAreAllocatedTileByTile) {
    // 3000 cells in tiles of 1000, with scaled passes in the first tile: every claim holds at the end.
    Problem p;
    p.cells = 3000;
    p.tileSize = 1000;
    // Each third cell lies in region 1, which makes 1000 cells there and 2000 in region 0.
    p.regionOfAtom = {{0, 1}};
    p.regionCounts = {2};
    p.partitioningOfType = {0, 0, 0};
    std::mt19937 random(3);
    for (UInt32 c = 0; c != p.cells; ++c)
        p.atomOfCell.push_back(c % 3 == 0);
    for (int t = 0; t != 3; ++t) {
        std::vector<Int32> s(p.cells);
        for (Int32& v : s)
            v = Int32(random() % 1000);
        p.suitability.push_back(s);
    }
    // Listed per type and then per region. The minima add up to 1100 and 500, the maxima to 3400
    // and 1700, which leaves room around the 2000 and 1000 cells, so a feasible allocation exists.
    p.minima = {{500, 300}, {600, 200}, {0, 0}};
    p.maxima = {{700, 400}, {700, 300}, {2000, 1000}};
    const Outcome o = Allocate(p);
    ASSERT_TRUE(o.flag) << o.status;
    // Just the start of the status is compared. The test asks for claims that hold and makes no
    // demand on the total suitability.
    EXPECT_EQ(o.status.rfind("DiscreAlloc completed for 3 tiles", 0), 0u) << o.status;
    for (UInt32 t = 0; t != 3; ++t)
        for (UInt32 r = 0; r != 2; ++r) {
            // Recounted from the land use. The atomic region can stand for the region here because
            // regionOfAtom maps 0 to 0 and 1 to 1.
            UInt32 n = 0;
            for (UInt32 c = 0; c != p.cells; ++c)
                n += o.landUse[c] == t && p.atomOfCell[c] == r;
            EXPECT_EQ(o.totals[t][r], n);
            EXPECT_LE(p.minima[t][r], n);
            EXPECT_LE(n, p.maxima[t][r]);
        }
}

TEST_F(AllocationOperatorsTest, EveryWidthOfAtomicRegionIdsGivesTheSameAllocation) {
    // OneRegion supplies the suitabilities here; the regions and claims it makes are replaced
    // below by two regions. Cells 0, 2 and 4 fall in region 0, cells 1 and 3 in region 1.
    Problem p = OneRegion({{3, 1, 4, 1, 5}, {9, 2, 6, 5, 3}, {5, 8, 9, 7, 9}}, {1, 1, 1}, {2, 2, 2});
    p.regionOfAtom = {{0, 1, 0}};
    p.regionCounts = {2};
    p.atomOfCell = {0, 1, 2, 1, 0};
    p.minima = {{1, 0}, {0, 1}, {0, 0}};
    p.maxima = {{2, 2}, {2, 2}, {1, 1}};
    // The template argument is the type of the atomic region ids. The widest is the reference for
    // the two narrower ones.
    const Outcome wide = Allocate<UInt32>(p);
    ASSERT_TRUE(wide.flag) << wide.status;
    // Land use can be compared cell by cell because one assignment alone reaches the optimum of
    // 36: {1, 2, 2, 1, 0}, or 9 + 8 + 9 + 5 + 5.
    EXPECT_EQ(Allocate<UInt16>(p).landUse, wide.landUse);
    EXPECT_EQ(Allocate<UInt8>(p).landUse, wide.landUse);
    EXPECT_EQ(TotalOf(p, wide.landUse), BruteForceOptimum(p));
}

TEST_F(AllocationOperatorsTest, TypesPartitioningsRegionsAndAtomicRegionsAreValuesOfTheirUnits) {
    // Units that start above 0: landuse holds the values of the types, and partitionings, regions and atomic regions
    // are found by their values less the lower bounds of their units.
    Problem p = OneRegion({{10, 1, 4}, {1, 10, 5}}, {1, 1}, {2, 1});
    // The map swaps the two numbers, so cell 0 lies in region 1 and cells 1 and 2 in region 0. A
    // mix-up of atomic regions and regions would then show in the claims.
    p.regionOfAtom = {{1, 0}};
    p.regionCounts = {2};
    p.atomOfCell = {0, 1, 1};
    p.minima = {{1, 0}, {1, 0}};
    p.maxima = {{1, 1}, {1, 1}};
    // Solved first with all lower bounds at 0, as the reference for the shifted units.
    const Outcome plain = Allocate(p);
    ASSERT_TRUE(plain.flag) << plain.status;
    EXPECT_EQ(plain.landUse, (std::vector<UInt8>{0, 1, 0}));
    p.typeLower = 1;
    p.atomLower = 10;
    p.regionLower = 5;
    p.partitioningLower = 3;
    const Outcome shifted = Allocate(p);
    ASSERT_TRUE(shifted.flag) << shifted.status;
    // Land use holds values of the type unit, so {0, 1, 0} becomes {1, 2, 1} with a lower bound of
    // 1. The other three lower bounds must leave no trace in the result.
    EXPECT_EQ(shifted.landUse, (std::vector<UInt8>{1, 2, 1}));
    EXPECT_EQ(shifted.totals, plain.totals);
}

TEST_F(AllocationOperatorsTest, UniqueRegionsAreCountedBeyondTheWidthOfTheAtomicRegionIds) {
    // Two partitionings of 200 regions each over 200 atomic regions with UInt8 ids: 400 unique regions.
    Problem p;
    p.cells = 400;
    p.regionOfAtom.assign(2, {});
    for (UInt32 a = 0; a != 200; ++a) {
        p.regionOfAtom[0].push_back(a);
        // The second partitioning numbers the same atomic regions in reverse, so the region of an
        // atomic region differs between the two: atomic region 0 is region 0 in one and region 199
        // in the other.
        p.regionOfAtom[1].push_back(199 - a);
    }
    p.regionCounts = {200, 200};
    p.partitioningOfType = {0, 1};
    for (UInt32 c = 0; c != p.cells; ++c)
        p.atomOfCell.push_back(c / 2);
    // Minimum and maximum are both 1, and each atomic region has two cells, so one of them must go
    // to each type. That is feasible, but leaves no slack: a claim booked on a wrong region breaks
    // it.
    p.minima = {std::vector<UInt32>(200, 1), std::vector<UInt32>(200, 1)};
    p.maxima = p.minima;
    p.suitability = {std::vector<Int32>(400, 1), std::vector<Int32>(400, 2)};
    const Outcome o = Allocate<UInt8>(p);
    EXPECT_TRUE(o.flag) << o.status;
    EXPECT_EQ(o.totals[1], std::vector<UInt32>(200, 1));
}

// The passes leave no trace in the result items, so the test reads them from the messages written
// while solving.
TEST_F(AllocationOperatorsTest, TheFirstTileIsSolvedInScaledPasses) {
    // A thousand cells take one pass; 4004 take two scaled ones (per 16 and per 4 cells) before the rest.
    for (const auto& [cells, expected] : std::vector<std::pair<UInt32, std::vector<std::string>>>{
             {1000, {}}, {4004, {"DiscrAlloc: SolveScaled per 16 cells", "DiscrAlloc: SolveScaled per 4 cells"}}}) {
        std::vector<Int32> s(cells);
        // 7919 and 1000 have no common factor, so each run of 1000 cells holds the values 0 to 999
        // once, in scattered order. Type 1 offers 500 everywhere, which makes about half of the
        // cells prefer type 0.
        for (UInt32 c = 0; c != cells; ++c)
            s[c] = Int32(c * 7919 % 1000);
        Problem p = OneRegion({s, std::vector<Int32>(cells, 500)}, {cells / 3, 0}, {cells / 2, cells});
        // Made anew for each size, so that the messages of one size are not counted for the next.
        kel::test::MessageCapture capture;
        const Outcome o = Allocate(p);
        // The messages must be flushed before they are read from the capture.
        FlushDebugStream();
        EXPECT_TRUE(o.flag) << o.status;
        // The text from the searched words onward is kept, so whatever precedes them in a message
        // does not matter. The order is kept and compared as well: 16 cells before 4.
        std::vector<std::string> scaled;
        for (const auto& m : capture.messages)
            if (const auto at = m.text.find("DiscrAlloc: SolveScaled"); at != std::string::npos)
                scaled.push_back(m.text.substr(at));
        EXPECT_EQ(scaled, expected) << cells;
    }
}

TEST_F(AllocationOperatorsTest, WithoutTypesThereIsNoSuitabilityMap) {
    // No types, claims or suitabilities are filled in, while the regions and cells are valid, so
    // the lack of types is the one thing out of the ordinary.
    Problem p;
    p.cells = 3;
    p.regionOfAtom = {{0}};
    p.regionCounts = {1};
    p.atomOfCell = {0, 0, 0};
    const TreeItem* result = CallWith("discrete_alloc", Arguments<UInt16>(p));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(TextOf(Sub(result, "status")), "No suitability maps");
    EXPECT_EQ(Values<Bool>(Sub(result, "statusFlag")), std::vector<Bool>{false});
    // This item is left out altogether and not filled with a mark as for infeasible claims, so a
    // reader must be ready for its absence.
    EXPECT_EQ(Sub(result, "bid_price"), nullptr);
}

TEST_F(AllocationOperatorsTest, ValuesThatNameNoPartitioningRegionOrAtomicRegionAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(Problem&);
        const char* error;
    };
    // Each case spoils one value of a fresh problem that is valid otherwise. With one
    // partitioning, one region and one atomic region, 0 is the valid value for each, and 1, 5 and
    // 7 lie outside.
    const Case cases[] = {
        {"partitioning", [](Problem& p) { p.partitioningOfType[1] = 1; }, "is not one of the 1 partitionings"},
        {"region", [](Problem& p) { p.regionOfAtom[0][0] = 5; }, "is not a valid position"},
        {"atomic region", [](Problem& p) { p.atomOfCell[2] = 7; }, "Value 7 out of range of valid Atomic Regions"},
    };
    for (const Case& c : cases) {
        Problem p = OneRegion({{1, 2, 3}, {3, 2, 1}}, {0, 0}, {3, 3});
        c.spoil(p);
        // The refusal may come from the call itself or when the land use is read, so both happen
        // inside the action.
        const std::string error = ErrorOf([&] {
            if (const TreeItem* result = CallWith("discrete_alloc", Arguments<UInt16>(p)))
                Values<UInt8>(Sub(result, "landuse"));
        });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(AllocationOperatorsTest, TheFirstArgumentMustBeOverAUInt8UnitOfFewerThan256Types) {
    Problem p = OneRegion({{1}}, {0}, {1});
    std::vector<const TreeItem*> args = Arguments<UInt16>(p);
    // The names are given for two types, so the number is fine and the type of the domain unit is
    // what must be refused.
    const AbstrUnit* wide = Domain("aoWideTypes", 2);
    args[0] = Attr<SharedStr>("aoWideNames", wide, {SharedStr("a"), SharedStr("b")});
    std::string error = ErrorOf([&] { CallWith("discrete_alloc", args); });
    EXPECT_NE(error.find("DataItem with DomainUnit of type UInt8 expected"), std::string::npos) << error;

    auto* many = static_cast<Unit<UInt8>*>(Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("ao256")));
    many->SetRange(Range<UInt8>(255, 255));
    // The other arguments stay as they were. The item is given no values here, and the expected
    // error is about the number of types, not about missing names.
    args[0] = CreateDataItem(m_Root.get(), TokenID("aoManyNames"), many, DefaultUnit<SharedStr>());
    error = ErrorOf([&] { CallWith("discrete_alloc", args); });
    EXPECT_NE(error.find("nrTypes < 256"), std::string::npos) << error;
}

TEST_F(AllocationOperatorsTest, IpfAllocChecksItsArgumentsAndFitsNothing) {
    Problem p = OneRegion({{1, 2, 3}}, {0}, {3});
    std::vector<const TreeItem*> args = Arguments<UInt16>(p);
    // The arguments after this one move up a place, while those before it, such as the one at 5
    // used below, keep their position.
    args.erase(args.begin() + 6); // no atomic-region map
    // This call has to come before UnionData is added below: the same arguments are refused
    // without that item and accepted with it.
    const std::string error = ErrorOf([&] { CallWith("ipf_alloc", args); });
    EXPECT_NE(error.find("Unexpected NULL pointer"), std::string::npos) << error;

    // The arguments are held as const items, and a new item has to be put under this unit, hence
    // the cast.
    auto* atoms = const_cast<AbstrUnit*>(static_cast<const AbstrUnit*>(args[5]));
    CreateDataItem(atoms, TokenID("UnionData"), DefaultUnit<Void>(), DefaultUnit<UInt32>());
    // Made after the refused call, so that the messages of that call are not captured.
    kel::test::MessageCapture capture;
    const TreeItem* result = CallWith("ipf_alloc", args);
    ASSERT_NE(result, nullptr);
    for (const char* name : {"landuse", "status", "shadow_prices", "total_allocated"})
        EXPECT_NE(result->GetConstSubTreeItemByID(TokenID(name)), nullptr) << name;
    // Nothing is fitted, so the three cells all hold the mark for no type, and the status below
    // stays undefined.
    EXPECT_EQ(Values<UInt8>(Sub(result, "landuse")), std::vector<UInt8>(3, 255));
    EXPECT_EQ(TextOf(Sub(result, "status")), "<undefined>");
    FlushDebugStream();
    std::vector<std::string> texts;
    for (const auto& m : capture.messages)
        if (m.text.find("IpfAlloc") != std::string::npos)
            texts.push_back(m.text.substr(m.text.find("IpfAlloc")));
    // The whole list is compared, so a further message with IpfAlloc in it, such as one that
    // reports the end of solving, would fail the test. The second text ends after the space
    // because the status is empty at that point.
    EXPECT_EQ(texts, (std::vector<std::string>{"IpfAlloc: Prepare started", "IpfAlloc: Prepare completed with status ",
                                               "IpfAlloc: Solve started"}));
}
