/*
 * Stores a two-sided graph as linked lists threaded through one arc array, and checks a routing
 * over it. The constructor fixes the nodes, AddArc puts each arc in the lists of both its ends,
 * and CheckSolution sums flows along those lists. Flows are matched to arcs by number, so flows[e]
 * belongs to the arc that was added as number e.
 */
#include "spatial/allocation/RegionNetwork.h"

#include "core/errors/KelException.h"

namespace kel::allocation {

RegionNetwork::RegionNetwork(UInt32 nrAtomicRegions, UInt32 nrUniqueRegions, std::size_t expectedArcs) {
    // -1 marks an empty list, so a node without arcs totals 0.
    m_Heads[atomic_side].assign(nrAtomicRegions, -1);
    m_Heads[unique_side].assign(nrUniqueRegions, -1);
    m_Arcs.reserve(expectedArcs);
}

void RegionNetwork::AddArc(UInt32 atomicRegion, UInt32 uniqueRegion) {
    const Int32 e = Int32(m_Arcs.size());
    // The old heads must be saved in next before they are overwritten. Adding (0, 0) and then (0,
    // 1) gives arc 1 the links {0, -1}, and atomic region 0 lists arc 1, then arc 0.
    m_Arcs.push_back(
        {{atomicRegion, uniqueRegion}, {m_Heads[atomic_side][atomicRegion], m_Heads[unique_side][uniqueRegion]}});
    m_Heads[atomic_side][atomicRegion] = e;
    m_Heads[unique_side][uniqueRegion] = e;
}

void CheckSolution(const RegionNetwork& network, std::span<const UInt64> atomicLower,
                   std::span<const UInt64> atomicUpper, std::span<const UInt64> uniqueLower,
                   std::span<const UInt64> uniqueUpper, std::span<const UInt64> flows) {
    const std::vector<UInt64> perArc(flows.begin(), flows.end());
    for (UInt32 i = 0; i != network.NrNodes(RegionNetwork::atomic_side); ++i) {
        const UInt64 total = network.Total(RegionNetwork::atomic_side, i, perArc);
        // Bounds are inclusive: with 3 and 5, totals 3 to 5 pass, while 2 and 6 throw.
        if (atomicLower[i] > total)
            throwErrorF("CheckSolution", "atomic region %u was assigned totalFlow %u, but has at least %u cells", i,
                        total, atomicLower[i]);
        if (atomicUpper[i] < total)
            throwErrorF("CheckSolution", "atomic region %u was assigned totalFlow %u, but has at most %u cells", i,
                        total, atomicUpper[i]);
    }
    for (UInt32 j = 0; j != network.NrNodes(RegionNetwork::unique_side); ++j) {
        const UInt64 total = network.Total(RegionNetwork::unique_side, j, perArc);
        if (uniqueLower[j] > total)
            throwErrorF("CheckSolution",
                        "unique region %u was assigned totalFlow %u, but its total minimum claim is %u cells", j, total,
                        uniqueLower[j]);
        if (uniqueUpper[j] < total)
            throwErrorF("CheckSolution",
                        "unique region %u was assigned totalFlow %u, but its total maximum claim is %u cells", j, total,
                        uniqueUpper[j]);
    }
}

} // namespace kel::allocation
