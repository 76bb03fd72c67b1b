// The bipartite network of the allocation's regions, on which the feasibility test routes cell counts, and the
// check of a routing against the bounds of its nodes.
#pragma once

#include "core/values/Shapes.h"

#include <cstddef>
#include <span>
#include <vector>

namespace kel::allocation {

/// The bipartite network of atomic regions (side 0) and unique regions (side 1): one arc per atomic region and
/// partitioning, listed per node newest first.
class RegionNetwork {
public:
    static constexpr int atomic_side = 0;
    static constexpr int unique_side = 1;
    struct NetworkArc {
        UInt32 node[2];
        Int32 next[2];
    };

    RegionNetwork(UInt32 nrAtomicRegions, UInt32 nrUniqueRegions, std::size_t expectedArcs);
    void AddArc(UInt32 atomicRegion, UInt32 uniqueRegion);
    UInt32 NrNodes(int side) const { return UInt32(m_Heads[side].size()); }
    UInt32 NrArcs() const { return UInt32(m_Arcs.size()); }
    Int32 Head(int side, UInt32 node) const { return m_Heads[side][node]; }
    const NetworkArc& GetArc(Int32 e) const { return m_Arcs[e]; }
    /// The sum of the per-arc values over the arcs of a node.
    template <typename T>
    UInt64 Total(int side, UInt32 node, const std::vector<T>& perArc) const {
        UInt64 total = 0;
        for (Int32 e = Head(side, node); e != -1; e = m_Arcs[e].next[side])
            total += perArc[e];
        return total;
    }

    /// The sum of the values of the nodes at the other ends of a node's arcs.
    template <typename T>
    UInt64 NeighbourTotal(int side, UInt32 node, const std::vector<T>& perNode) const {
        UInt64 total = 0;
        for (Int32 e = Head(side, node); e != -1; e = m_Arcs[e].next[side])
            total += perNode[m_Arcs[e].node[1 - side]];
        return total;
    }

private:
    std::vector<Int32> m_Heads[2];
    std::vector<NetworkArc> m_Arcs;
};

/// Raises "CheckSolution" errors when a flow breaks a bound, atomic regions first.
void CheckSolution(const RegionNetwork& network, std::span<const UInt64> atomicLower,
                   std::span<const UInt64> atomicUpper, std::span<const UInt64> uniqueLower,
                   std::span<const UInt64> uniqueUpper, std::span<const UInt64> flows);

} // namespace kel::allocation
