// Whether the claims of an allocation can be met: the bounds per region, and then a routing of the minimum claims
// and of the cells over the region network.
#include "spatial/allocation/DiscreteAllocation.h"

#include "core/text/Format.h"
#include "spatial/allocation/AllocationHeap.h"

#include <algorithm>

namespace kel::allocation {

namespace {

// Stops at zero: SatSub(3, 5) is 0, where plain unsigned subtraction would wrap to a huge room or
// capacity.
UInt64 SatSub(UInt64 a, UInt64 b) {
    return a > b ? a - b : 0;
}

/// The widest-path routing of the feasibility test over the region network, from one node of the start side to the
/// nodes of the other side that have room; paths may pass back through start-side nodes by moving flow that they
/// already carry. Labels carry a search stamp, so nothing is cleared between searches.
class FlowSearch {
public:
    // Default labels carry stamp 0 and Route raises the stamp before its first search, so no node
    // starts out labelled.
    explicit FlowSearch(const RegionNetwork& network) : m_Network(network) {
        for (int side = 0; side != 2; ++side)
            m_Labels[side].assign(network.NrNodes(side), Label{});
    }

    /// Routes `amount` from `start` (side s); `limit` and `received` are per node of the other side. Answers what
    /// was left unrouted.
    UInt64 Route(int s, UInt32 start, UInt64 amount, const std::vector<UInt64>& limit, std::vector<UInt64>& received,
                 std::vector<UInt64>& arcFlows) {
        // Each round finds one path and moves flow along it. Say the start needs 3 and borders
        // only x, which is full with 5 from y, while y also borders z with room 4. The search goes
        // from the start to x, back to y and on to z with capacity 3: the arcs start-x and y-z
        // gain 3, y-x drops to 2, and only z receives more.
        const int o = 1 - s;
        while (amount > 0) {
            m_Heap.clear();
            ++m_Stamp;
            // Zero also keeps out arcs without capacity, because the expansions skip whatever does
            // not exceed the best.
            m_Best = 0;
            m_BestArc = -1;
            ExpandStartSide(s, start, -1, amount, limit, arcFlows);
            while (!m_Heap.empty()) {
                const Entry top = m_Heap.front();
                HeapPop(m_Heap, Below);
                // The widest entry comes first and extending a path never widens it, so nothing
                // left in the heap can beat the best end found.
                if (top.capacity <= m_Best)
                    break;
                // Codes from 0 up are arcs towards the other side; a step back over arc e is
                // stored as ~e, so that arc 0 becomes -1 and stays distinct.
                if (top.arcCode >= 0) {
                    const Int32 e = top.arcCode;
                    const UInt32 x = m_Network.GetArc(e).node[o];
                    if (IsLabelled(o, x))
                        continue;
                    const UInt64 room = SatSub(limit[x], received[x]);
                    const UInt64 take = std::min(top.capacity, room);
                    if (take > m_Best) {
                        m_Best = take;
                        m_BestArc = e;
                        // A path that fills its end node or carries the whole amount ends the
                        // search, even where a wider one may exist.
                        if (take >= room || take >= amount)
                            break;
                    }
                    // A path wider than the room can go on by displacing flow that x already has.
                    // When take equals the capacity, no extension could exceed the best just set.
                    if (top.capacity > take)
                        ExpandOtherSide(s, x, e, top.capacity, arcFlows);
                } else {
                    const Int32 e = ~top.arcCode;
                    const UInt32 y = m_Network.GetArc(e).node[s];
                    if (!IsLabelled(s, y))
                        ExpandStartSide(s, y, e, top.capacity, limit, arcFlows);
                }
            }
            if (m_Best == 0)
                return amount;
            // Only the end node receives more: a node passed on the way gains on one arc what it
            // loses on another.
            received[m_Network.GetArc(m_BestArc).node[o]] += m_Best;
            // Walks back from the end, alternating an arc that gains and an arc that loses, until
            // the start, whose fromArc is -1. The end node needs no label of its own, since
            // m_BestArc holds its arc.
            for (Int32 e = m_BestArc;;) {
                arcFlows[e] += m_Best;
                const Int32 f = m_Labels[s][m_Network.GetArc(e).node[s]].fromArc;
                if (f == -1)
                    break;
                arcFlows[f] -= m_Best;
                e = m_Labels[o][m_Network.GetArc(f).node[o]].fromArc;
            }
            amount -= m_Best;
        }
        return 0;
    }

private:
    struct Entry {
        UInt64 capacity;
        Int32 arcCode;
    };
    // Counts only while its stamp equals m_Stamp; fromArc is the arc by which the search reached
    // the node.
    struct Label {
        UInt32 stamp = 0;
        Int32 fromArc = -1;
    };
    static bool Below(const Entry& a, const Entry& b) { return a.capacity < b.capacity; }

    bool IsLabelled(int side, UInt32 node) const { return m_Labels[side][node].stamp == m_Stamp; }

    void ExpandStartSide(int s, UInt32 v, Int32 fromArc, UInt64 capacity, const std::vector<UInt64>& limit,
                         const std::vector<UInt64>& arcFlows) {
        m_Labels[s][v] = {m_Stamp, fromArc};
        for (Int32 e = m_Network.Head(s, v); e != -1; e = m_Network.GetArc(e).next[s]) {
            const UInt32 x = m_Network.GetArc(e).node[1 - s];
            if (IsLabelled(1 - s, x))
                continue;
            // The limit less this arc's own flow, not the room of the node, as flow from other
            // arcs can be displaced. With limit 10, 4 on this arc and 6 on others, 6 more can pass
            // although the node is full.
            const UInt64 c = SatSub(limit[x], arcFlows[e]);
            if (c <= m_Best)
                continue;
            HeapPush(m_Heap, Entry{std::min(c, capacity), e}, Below);
        }
    }
    void ExpandOtherSide(int s, UInt32 x, Int32 fromArc, UInt64 capacity, const std::vector<UInt64>& arcFlows) {
        const int o = 1 - s;
        m_Labels[o][x] = {m_Stamp, fromArc};
        for (Int32 e = m_Network.Head(o, x); e != -1; e = m_Network.GetArc(e).next[o]) {
            if (IsLabelled(s, m_Network.GetArc(e).node[s]))
                continue;
            // No more can be taken back than the arc carries, which keeps the unsigned flow from
            // wrapping below zero.
            const UInt64 c = std::min(capacity, arcFlows[e]);
            if (c <= m_Best)
                continue;
            HeapPush(m_Heap, Entry{c, ~e}, Below);
        }
    }

    const RegionNetwork& m_Network;
    std::vector<Entry> m_Heap;
    std::vector<Label> m_Labels[2];
    UInt32 m_Stamp = 0;
    UInt64 m_Best = 0;
    Int32 m_BestArc = -1;
};

} // namespace

// Built at the first call and kept. The regions of all partitionings share one numbering: with
// firstUniqueRegion 4, region 2 is node 6.
const RegionNetwork& DiscreteAllocation::Network() {
    if (!m_Network) {
        const UInt32 nrAtomic = UInt32(m_AtomicRegionCellCounts.size());
        m_Network = std::make_unique<RegionNetwork>(nrAtomic, m_NrUniqueRegions,
                                                    std::size_t(nrAtomic) * m_Partitionings.size());
        for (const Partitioning& p : m_Partitionings)
            for (UInt32 a = 0; a != nrAtomic; ++a)
                m_Network->AddArc(a, p.firstUniqueRegion + p.regionOf[a]);
    }
    return *m_Network;
}

bool DiscreteAllocation::FeasibilityTest(std::string& messages) {
    // Called for its effect: m_Network is dereferenced below and in TestClaimBounds.
    Network();
    std::vector<UInt64> minTotals(m_NrUniqueRegions, 0);
    std::vector<UInt64> maxTotals(m_NrUniqueRegions, 0);
    bool failed = false;
    for (const LandUseType& type : m_Types)
        for (UInt32 k = 0; k != type.nrClaims; ++k) {
            const Claim& claim = m_Claims[type.firstClaim + k];
            // Compared per claim, as the sums can hide it: minima 5 and 0 with maxima 3 and 9 add
            // up to 5 and 12.
            if (claim.min > claim.max) {
                messages += mySSPrintF("%s: minimum > maximum; ", ClaimRange(claim)).c_str();
                failed = true;
            }
            const UInt32 u = m_Partitionings[type.partitioning].firstUniqueRegion + k;
            minTotals[u] += claim.min;
            maxTotals[u] += claim.max;
        }
    if (failed)
        return false;
    // Routing adds to these flows, so each test that gets here starts them from zero.
    m_ArcFlows.assign(m_Network->NrArcs(), 0);
    m_UniqueRegionFlows.assign(m_NrUniqueRegions, 0);
    if (!TestClaimBounds(minTotals, maxTotals, messages))
        return false;
    const std::vector<UInt64> cells(m_AtomicRegionCellCounts.begin(), m_AtomicRegionCellCounts.end());
    CheckSolution(*m_Network, cells, cells, minTotals, maxTotals, m_ArcFlows);
    return true;
}

bool DiscreteAllocation::TestClaimBounds(const std::vector<UInt64>& minTotals, const std::vector<UInt64>& maxTotals,
                                         std::string& messages) {
    const RegionNetwork& network = *m_Network;
    const UInt32 n = m_NrUniqueRegions;
    const UInt32 m = UInt32(m_AtomicRegionCellCounts.size());
    const std::vector<UInt64> cells(m_AtomicRegionCellCounts.begin(), m_AtomicRegionCellCounts.end());
    // Failure is read from text added after this point, since the caller's messages may already
    // hold some.
    const std::size_t before = messages.size();
    auto append = [&](const SharedStr& sentence) { messages += sentence.c_str(); };

    for (UInt32 u = 0; u != n; ++u)
        if (minTotals[u] > maxTotals[u])
            append(mySSPrintF("%s has minimum %u and maximum %u; ", UniqueRegionName(u), minTotals[u], maxTotals[u]));
    UInt64 totalMin = 0;
    UInt64 totalMax = 0;
    UInt64 totalCells = 0;
    for (UInt32 u = 0; u != n; ++u) {
        totalMin += minTotals[u];
        totalMax += maxTotals[u];
    }
    for (UInt64 c : cells)
        totalCells += c;
    if (totalCells < totalMin)
        append(mySSPrintF("total of the minimum claims is %u while there are only %u allocatable cells, total "
                          "minimum claims should be decreased with at least %u cells; ",
                          totalMin, totalCells, totalMin - totalCells));
    if (m > 0 && totalMax < totalCells)
        append(mySSPrintF("there are %u cells that should be allocated while the total of the maximum claims is only "
                          "%u, total maximum claims should be increased with at least %u cells; ",
                          totalCells, totalMax, totalCells - totalMax));
    for (UInt32 u = 0; u != n; ++u) {
        const UInt64 c = network.NeighbourTotal(RegionNetwork::unique_side, u, cells);
        if (c < minTotals[u])
            append(mySSPrintF("total minimum claim for %s is %u while it has only %u allocatable cells, total minimum "
                              "claims for that region should be decreased with at least %u cells; ",
                              UniqueRegionName(u), minTotals[u], c, minTotals[u] - c));
    }
    for (UInt32 a = 0; a != m; ++a) {
        const UInt64 x = network.NeighbourTotal(RegionNetwork::atomic_side, a, maxTotals);
        if (x < cells[a])
            append(mySSPrintF("total maximum claim for %s is %u while it has %u cells that should be allocated, total "
                              "maximum claims for that region should be increased with at least %u cells; ",
                              AtomicRegionName(a), x, cells[a], cells[a] - x));
    }
    // Passing the bounds is necessary but not enough. Two regions with minimum 6 that share one
    // atomic region of 10 cells each pass alone, and cells elsewhere can satisfy the totals, yet
    // routing leaves 2 unplaced.
    if (messages.size() != before)
        return false;

    FlowSearch search(network);
    std::vector<UInt64> atomicRegionFlows(m, 0);
    for (UInt32 u = 0; u != n; ++u) {
        // Booked in full here, because this pass counts what the atomic regions receive; the next
        // pass then finds only the room between minimum and maximum.
        m_UniqueRegionFlows[u] += minTotals[u];
        const UInt64 left =
            search.Route(RegionNetwork::unique_side, u, minTotals[u], cells, atomicRegionFlows, m_ArcFlows);
        if (left > 0)
            append(mySSPrintF("from the total minimum claim of %u cells for %s, %u cannot be allocated (insufficient "
                              "cells); ",
                              minTotals[u], UniqueRegionName(u), left));
    }
    // Matches the cells that the minimum claims left over. Rerouting through a unique region
    // leaves its total as it was, so minimum claims already placed stay met.
    for (UInt32 a = 0; a != m; ++a) {
        if (cells[a] <= atomicRegionFlows[a])
            continue;
        const UInt64 rest = cells[a] - atomicRegionFlows[a];
        atomicRegionFlows[a] = cells[a];
        const UInt64 left =
            search.Route(RegionNetwork::atomic_side, a, rest, maxTotals, m_UniqueRegionFlows, m_ArcFlows);
        if (left > 0)
            append(mySSPrintF("from %u allocatable cells in %s; %u cannot be matched to claims (maximum claims too "
                              "low); ",
                              cells[a], AtomicRegionName(a), left));
    }
    return messages.size() == before;
}

} // namespace kel::allocation
