// Timings of the allocation operators, printed by bench_KelSpatial: the time of the allocation of 10 types over a
// million cells in 100 regions and the memory that it added. The case asserts that every claim was met, nothing
// about time.
#include "../allocation/AllocationTestSupport.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace kel::test {
namespace {

// Times one large run of discrete_alloc on a randomly filled problem and verifies the outcome. The
// case first fills a Problem, which Arguments turns into operator arguments, and then resets the
// memory peak and starts the clock. After the call it recounts the cells per type and region from
// the land use, independently of the status that the operator reports. The timing and memory
// figures are only printed.
class AllocationBench : public AllocationOperatorsTest {};

TEST_F(AllocationBench, TenTypesOverAMillionCellsInAHundredRegions) {
    constexpr UInt32 nrCells = 1'000'000;
    constexpr UInt32 nrRegions = 100;
    constexpr UInt32 nrTypes = 10;
    // The fixed seed gives the same regions and suitabilities on each run. Both come from this one
    // generator, so an extra draw changes all the numbers after it.
    std::mt19937 random(11);
    Problem p;
    p.cells = nrCells;
    // In the single partitioning atomic region r is region r, which lets the recount below use
    // atomOfCell as the region index.
    p.regionOfAtom.resize(1);
    for (UInt32 r = 0; r != nrRegions; ++r)
        p.regionOfAtom[0].push_back(r);
    p.regionCounts = {nrRegions};
    std::vector<UInt32> size(nrRegions, 0);
    for (UInt32 c = 0; c != nrCells; ++c) {
        p.atomOfCell.push_back(random() % nrRegions);
        ++size[p.atomOfCell.back()];
    }
    // Shares of each region's size. The minima add up to 0.6 and the last type may fill a whole
    // region, so the claims can be met together. Rounding down keeps this true: 0.15 of 10003
    // cells becomes 1500.
    const double low[nrTypes] = {0.2, 0.15, 0.1, 0.05, 0.05, 0.02, 0.02, 0.01, 0.0, 0.0};
    const double high[nrTypes] = {0.3, 0.2, 0.15, 0.1, 0.1, 0.05, 0.05, 0.03, 0.02, 1.0};
    for (UInt32 t = 0; t != nrTypes; ++t) {
        p.partitioningOfType.push_back(0);
        std::vector<UInt32> minima, maxima;
        for (UInt32 r = 0; r != nrRegions; ++r) {
            minima.push_back(UInt32(size[r] * low[t]));
            maxima.push_back(UInt32(size[r] * high[t]));
        }
        p.minima.push_back(minima);
        p.maxima.push_back(maxima);
        std::vector<Int32> s(nrCells);
        for (Int32& v : s)
            v = Int32(random() % 3000);
        p.suitability.push_back(std::move(s));
    }
    const std::vector<const TreeItem*> args = Arguments<UInt16>(p);
    // Reads the peak resident memory of the process in KiB; the result is 0 where the file or its
    // VmHWM line is absent.
    auto peakKiB = [] {
        std::FILE* f = std::fopen("/proc/self/status", "r");
        char line[256];
        long kib = 0;
        while (f && std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1)
                break;
        if (f)
            std::fclose(f);
        return kib;
    };
    // Writing 5 resets the peak to the present use, so that memory used while building the problem
    // does not hide what the call adds.
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = peakKiB();
    const auto start = std::chrono::steady_clock::now();
    const TreeItem* result = CallWith("discrete_alloc", args);
    ASSERT_NE(result, nullptr);
    // Read before the clock stops, so the time includes fetching the result.
    const std::vector<UInt8> landUse = Values<UInt8>(Sub(result, "landuse"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = peakKiB();
    EXPECT_TRUE(Values<Bool>(Sub(result, "statusFlag")).at(0)) << TextOf(Sub(result, "status"));
    // The at() calls below make a land use beyond the types throw instead of counting outside the
    // table.
    std::vector<std::vector<UInt32>> counts(nrTypes, std::vector<UInt32>(nrRegions, 0));
    for (UInt32 c = 0; c != nrCells; ++c)
        ++counts.at(landUse[c]).at(p.atomOfCell[c]);
    for (UInt32 t = 0; t != nrTypes; ++t)
        for (UInt32 r = 0; r != nrRegions; ++r) {
            EXPECT_LE(p.minima[t][r], counts[t][r]);
            EXPECT_LE(counts[t][r], p.maxima[t][r]);
        }
    std::printf("discrete_alloc of %u types over %u cells in %u regions: %.3f s, %.0f MB added at the peak\n%s\n",
                nrTypes, nrCells, nrRegions, seconds, double(after - before) / 1024.0,
                TextOf(Sub(result, "status")).c_str());
}

} // namespace
} // namespace kel::test
