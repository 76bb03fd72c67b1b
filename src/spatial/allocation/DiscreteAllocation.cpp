#include "spatial/allocation/DiscreteAllocation.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/text/Format.h"

#include <algorithm>
#include <map>

namespace kel::allocation {

namespace {

constexpr auto s_Progress = SeverityTypeID::ST_MajorTrace;
/// The cells between two progress messages of an allocation pass.
constexpr UInt32 c_ProgressCells = 100000;
/// The first tile is solved on ever larger samples: the smallest has at most this many cells, and each next one
/// takes a sample step this many times smaller, down to every cell.
constexpr UInt32 c_SmallestSample = 1000;
constexpr UInt32 c_SampleGrowth = 4;

/// Puts the entry into the hole and moves it up while the parent ranks strictly below it.
template <typename T, typename Below>
void SiftUp(std::vector<T>& heap, std::size_t hole, const T& entry, Below below) {
    while (hole > 0) {
        const std::size_t parent = (hole - 1) / 2;
        if (!below(heap[parent], entry))
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = entry;
}

template <typename T, typename Below>
void HeapPush(std::vector<T>& heap, const T& entry, Below below) {
    heap.push_back(entry);
    SiftUp(heap, heap.size() - 1, entry, below);
}

/// Removes the top: the hole at the root travels down along the higher-ranking child (the right one on a tie),
/// then the last entry fills it and moves up.
template <typename T, typename Below>
void HeapPop(std::vector<T>& heap, Below below) {
    const std::size_t len = heap.size() - 1;
    if (len == 0) {
        heap.pop_back();
        return;
    }
    const T last = heap[len];
    std::size_t hole = 0;
    std::size_t child = 0;
    while (child < (len - 1) / 2) {
        child = 2 * (child + 1);
        if (below(heap[child], heap[child - 1]))
            --child;
        heap[hole] = heap[child];
        hole = child;
    }
    if ((len & 1) == 0 && child == (len - 2) / 2) {
        child = 2 * (child + 1);
        heap[hole] = heap[child - 1];
        hole = child - 1;
    }
    SiftUp(heap, hole, last, below);
    heap.pop_back();
}

Int32 WrapSub(Int32 a, Int32 b) {
    return Int32(UInt32(a) - UInt32(b));
}
Int32 WrapMul(Int32 a, UInt32 b) {
    return Int32(UInt32(a) * b);
}
UInt64 SatSub(UInt64 a, UInt64 b) {
    return a > b ? a - b : 0;
}

std::string IntText(Int32 v) {
    return v == c_NullNumber ? std::string("null") : std::to_string(v);
}

bool IsPowerOfTwo(UInt32 v) {
    return v && !(v & (v - 1));
}

/// The widest-path routing of the feasibility test over the region network, from one node of the start side to the
/// nodes of the other side that have room; paths may pass back through start-side nodes by moving flow that they
/// already carry. Labels carry a search stamp, so nothing is cleared between searches.
class FlowSearch {
public:
    explicit FlowSearch(const RegionNetwork& network) : m_Network(network) {
        for (int side = 0; side != 2; ++side)
            m_Labels[side].assign(network.NrNodes(side), Label{});
    }

    /// Routes `amount` from `start` (side s); `limit` and `received` are per node of the other side. Answers what
    /// was left unrouted.
    UInt64 Route(int s, UInt32 start, UInt64 amount, const std::vector<UInt64>& limit, std::vector<UInt64>& received,
                 std::vector<UInt64>& arcFlows) {
        const int o = 1 - s;
        while (amount > 0) {
            m_Heap.clear();
            ++m_Stamp;
            m_Best = 0;
            m_BestArc = -1;
            ExpandStartSide(s, start, -1, amount, limit, arcFlows);
            while (!m_Heap.empty()) {
                const Entry top = m_Heap.front();
                HeapPop(m_Heap, Below);
                if (top.capacity <= m_Best)
                    break;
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
                        if (take >= room || take >= amount)
                            break;
                    }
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
            received[m_Network.GetArc(m_BestArc).node[o]] += m_Best;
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

SharedStr ShadowPriceText(ShadowPrice price) {
    return mySSPrintF("{%s, %s}", IntText(price.value), IntText(price.tieBreak));
}

// ----- the region network

RegionNetwork::RegionNetwork(UInt32 nrAtomicRegions, UInt32 nrUniqueRegions, std::size_t expectedArcs) {
    m_Heads[atomic_side].assign(nrAtomicRegions, -1);
    m_Heads[unique_side].assign(nrUniqueRegions, -1);
    m_Arcs.reserve(expectedArcs);
}

void RegionNetwork::AddArc(UInt32 atomicRegion, UInt32 uniqueRegion) {
    const Int32 e = Int32(m_Arcs.size());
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

// ----- the problem

DiscreteAllocation::DiscreteAllocation(std::vector<LandUseType> types, std::vector<Partitioning> partitionings,
                                       std::vector<Claim> claims, std::vector<UInt32> atomicRegionCellCounts,
                                       UInt64 nrLandUnits, AllocationTiles& tiles)
    : m_Types(std::move(types)), m_Partitionings(std::move(partitionings)), m_Claims(std::move(claims)),
      m_AtomicRegionCellCounts(std::move(atomicRegionCellCounts)), m_NrLandUnits(nrLandUnits), m_Tiles(tiles) {
    for (Partitioning& p : m_Partitionings) {
        p.firstUniqueRegion = m_NrUniqueRegions;
        m_NrUniqueRegions += p.nrRegions;
    }
}

SharedStr DiscreteAllocation::ClaimRange(const Claim& claim) const {
    const LandUseType& type = m_Types[claim.type];
    return mySSPrintF("ClaimRange(type %u (%s), %s) = [min %u, max %u]", claim.type,
                      type.name.IsDefined() ? type.name.c_str() : "",
                      m_Tiles.RegionLabel(type.partitioning, claim.region).c_str(), claim.min, claim.max);
}

SharedStr DiscreteAllocation::UniqueRegionName(UInt32 u) const {
    SharedStr text = mySSPrintF("Region %u ", u);
    for (UInt32 p = 0; p != m_Partitionings.size(); ++p) {
        if (u < m_Partitionings[p].nrRegions)
            return mySSPrintF("%s: %s", text, m_Tiles.RegionLabel(p, u));
        u -= m_Partitionings[p].nrRegions;
    }
    return text;
}

SharedStr DiscreteAllocation::AtomicRegionName(UInt32 a) const {
    std::string text = mySSPrintF("Atomic Region %u", a).c_str();
    for (UInt32 p = 0; p != m_Partitionings.size(); ++p) {
        text += p ? ", " : ": ";
        text += m_Tiles.RegionLabel(p, m_Partitionings[p].regionOf[a]).c_str();
    }
    return SharedStr(std::string_view(text));
}

bool DiscreteAllocation::IsClaimSatisfied(const Claim& c) {
    const ShadowPrice zero;
    return c.allocated == c.max || (c.min <= c.allocated && c.allocated <= c.max && c.price <= zero) ||
           (c.allocated == c.min && c.price >= zero);
}

// ----- the feasibility test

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
    Network();
    std::vector<UInt64> minTotals(m_NrUniqueRegions, 0);
    std::vector<UInt64> maxTotals(m_NrUniqueRegions, 0);
    bool failed = false;
    for (const LandUseType& type : m_Types)
        for (UInt32 k = 0; k != type.nrClaims; ++k) {
            const Claim& claim = m_Claims[type.firstClaim + k];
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
    if (messages.size() != before)
        return false;

    FlowSearch search(network);
    std::vector<UInt64> atomicRegionFlows(m, 0);
    for (UInt32 u = 0; u != n; ++u) {
        m_UniqueRegionFlows[u] += minTotals[u];
        const UInt64 left =
            search.Route(RegionNetwork::unique_side, u, minTotals[u], cells, atomicRegionFlows, m_ArcFlows);
        if (left > 0)
            append(mySSPrintF("from the total minimum claim of %u cells for %s, %u cannot be allocated (insufficient "
                              "cells); ",
                              minTotals[u], UniqueRegionName(u), left));
    }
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

// ----- queues and splitter searches

void DiscreteAllocation::BuildPriorityQueues() {
    const UInt32 nrTypes = UInt32(m_Types.size());
    const UInt32 nrAtomic = UInt32(m_AtomicRegionCellCounts.size());
    m_QueueTable.clear();
    m_QueueTable.reserve(std::size_t(nrAtomic) * nrTypes * nrTypes);
    std::map<std::pair<UInt32, UInt32>, Int32> made;
    for (UInt32 a = 0; a != nrAtomic; ++a)
        for (UInt32 j = 0; j != nrTypes; ++j)
            for (UInt32 k = 0; k != nrTypes; ++k) {
                if (j == k) {
                    m_QueueTable.push_back(-1);
                    continue;
                }
                const UInt32 from = ClaimOf(j, a);
                const UInt32 to = ClaimOf(k, a);
                auto [pos, isNew] = made.try_emplace({from, to}, Int32(m_Queues.size()));
                if (isNew) {
                    PriorityQueue& q = m_Queues.emplace_back();
                    Claim& f = m_Claims[from];
                    Claim& t = m_Claims[to];
                    q.toBeforeFrom = t.type < f.type;
                    q.nextOut = f.firstOutQueue;
                    q.nextIn = t.firstInQueue;
                    q.typeDelta = Int32(f.type) - Int32(t.type);
                    q.fromClaim = from;
                    q.toClaim = to;
                    f.firstOutQueue = pos->second;
                    t.firstInQueue = pos->second;
                }
                m_QueueTable.push_back(pos->second);
            }
}

namespace {
/// The order of a queue's cells: the top is the cell with the smallest suitability difference, on a tie the
/// smallest cell when the to-type comes first, else the largest.
struct CellOrder {
    bool toBeforeFrom;
    bool operator()(const QueuedCell& x, const QueuedCell& y) const {
        if (x.difference != y.difference)
            return x.difference > y.difference;
        return toBeforeFrom ? x.cell > y.cell : x.cell < y.cell;
    }
};
} // namespace

void DiscreteAllocation::PushCell(PriorityQueue& q, UInt32 cell) {
    HeapPush(q.heap, QueuedCell{WrapSub(q.fromSuitabilities[cell], q.toSuitabilities[cell]), cell},
             CellOrder{q.toBeforeFrom});
}

void DiscreteAllocation::PopCell(PriorityQueue& q) {
    HeapPop(q.heap, CellOrder{q.toBeforeFrom});
}

ShadowPrice DiscreteAllocation::MoveCost(const PriorityQueue& q, const QueuedCell& c) const {
    const ShadowPrice prices = m_Claims[q.fromClaim].price - m_Claims[q.toClaim].price;
    return {ShadowPrice::Wrap(c.difference, prices.value),
            ShadowPrice::Wrap(prices.tieBreak, WrapMul(q.typeDelta, c.cell))};
}

ShadowPrice DiscreteAllocation::QueueCost(const PriorityQueue& q) const {
    return q.heap.empty() ? ShadowPrice::Infinite() : MoveCost(q, q.heap.front());
}

void DiscreteAllocation::AssignCell(UInt32 atomicRegion, UInt32 cell, UInt32 type) {
    m_Tile.landUse[cell] = UInt8(type);
    for (UInt32 t = 0; t != m_Types.size(); ++t)
        if (t != type && m_Tile.suitabilities[t][cell] >= m_Threshold)
            PushCell(m_Queues[QueueOf(atomicRegion, type, t)], cell);
}

void DiscreteAllocation::RemoveCell(UInt32 atomicRegion, UInt32 cell, UInt32 type) {
    for (UInt32 t = 0; t != m_Types.size(); ++t) {
        if (t == type)
            continue;
        PriorityQueue& q = m_Queues[QueueOf(atomicRegion, type, t)];
        if (q.heap.empty() || q.heap.front().cell != cell)
            continue;
        while (!q.heap.empty() && q.heap.front().cell == cell)
            PopCell(q);
        while (!q.heap.empty() && m_Tile.landUse[q.heap.front().cell] != type)
            PopCell(q);
    }
}

bool DiscreteAllocation::CanAbsorb(const Claim& c) const {
    return c.allocated < c.max && (c.allocated < c.min || c.price <= ShadowPrice{});
}

bool DiscreteAllocation::CanRelease(const Claim& c) const {
    return c.allocated > c.min && (c.allocated > c.max || c.price >= ShadowPrice{});
}

void DiscreteAllocation::StartSearch(UInt32 claim, Direction d) {
    ++m_Stamp;
    m_SearchHeap.clear();
    m_Labels.resize(m_Claims.size());
    Expand(claim, -1, ShadowPrice{}, d);
}

namespace {
bool FartherThan(const auto& a, const auto& b) {
    return a.distance > b.distance;
}
} // namespace

void DiscreteAllocation::Expand(UInt32 claim, Int32 via, ShadowPrice distance, Direction d) {
    m_Labels[claim] = {m_Stamp, distance, via};
    const Claim& k = m_Claims[claim];
    for (Int32 qi = d == Direction::down ? k.firstOutQueue : k.firstInQueue; qi != -1;) {
        const PriorityQueue& q = m_Queues[qi];
        if (!IsLabelled(OtherEnd(q, d))) {
            const ShadowPrice cost = QueueCost(q);
            if (cost < ShadowPrice::Infinite())
                HeapPush(m_SearchHeap, SearchEntry{distance + cost, qi}, FartherThan<SearchEntry, SearchEntry>);
        }
        qi = d == Direction::down ? q.nextOut : q.nextIn;
    }
}

bool DiscreteAllocation::SkipLabelled(Direction d) {
    while (!m_SearchHeap.empty()) {
        if (!IsLabelled(OtherEnd(m_Queues[m_SearchHeap.front().queue], d)))
            return true;
        HeapPop(m_SearchHeap, FartherThan<SearchEntry, SearchEntry>);
    }
    return false;
}

Int32 DiscreteAllocation::FindPath(UInt32 start, ShadowPrice& bound, Direction d) {
    Int32 best = -1;
    StartSearch(start, d);
    const bool down = d == Direction::down;
    while (SkipLabelled(d)) {
        const SearchEntry top = m_SearchHeap.front();
        const UInt32 y = OtherEnd(m_Queues[top.queue], d);
        const Claim& claim = m_Claims[y];
        const bool ends = down ? CanAbsorb(claim) : CanRelease(claim);
        if (!ends && (down ? claim.allocated < claim.max : claim.allocated > claim.min)) {
            const ShadowPrice candidate = down ? top.distance + claim.price : top.distance - claim.price;
            if (candidate < bound) {
                bound = candidate;
                best = top.queue;
            }
        }
        if (top.distance > bound)
            return best;
        if (ends) {
            m_Labels[y] = {m_Stamp, top.distance, top.queue};
            m_LabelledClaims.push_back(Int32(y));
            bound = top.distance;
            return top.queue;
        }
        HeapPop(m_SearchHeap, FartherThan<SearchEntry, SearchEntry>);
        Expand(y, top.queue, top.distance, d);
        m_LabelledClaims.push_back(Int32(y));
    }
    return best;
}

void DiscreteAllocation::MoveTopCell(const PriorityQueue& q) {
    const UInt32 h = q.heap.front().cell;
    const UInt32 a = m_Tile.atomicRegions[h];
    const UInt32 from = q.fromClaim;
    const UInt32 to = q.toClaim;
    --m_Claims[from].allocated;
    RemoveCell(a, h, m_Claims[from].type);
    AssignCell(a, h, m_Claims[to].type);
    ++m_Claims[to].allocated;
}

bool DiscreteAllocation::UpdateSplitterDown(UInt32 claim) {
    ShadowPrice bound = ShadowPrice::Infinite();
    if (m_Claims[claim].allocated <= m_Claims[claim].max)
        bound = m_Claims[claim].price;
    Int32 q = FindPath(claim, bound, Direction::down);
    if (bound == ShadowPrice::Infinite())
        return false;
    m_Claims[claim].price = m_Claims[claim].price - bound;
    for (Int32 k : m_LabelledClaims) {
        const PriorityQueue& via = m_Queues[m_Labels[k].viaQueue];
        const QueuedCell& h = via.heap.front();
        m_Claims[via.toClaim].price =
            m_Claims[via.fromClaim].price + ShadowPrice{h.difference, WrapMul(via.typeDelta, h.cell)};
    }
    while (q != -1) {
        const UInt32 from = m_Queues[q].fromClaim;
        MoveTopCell(m_Queues[q]);
        q = m_Labels[from].viaQueue;
    }
    return true;
}

bool DiscreteAllocation::UpdateSplitterUp(UInt32 claim) {
    ShadowPrice bound = ShadowPrice::Infinite();
    if (m_Claims[claim].allocated >= m_Claims[claim].min)
        bound = -m_Claims[claim].price;
    Int32 q = FindPath(claim, bound, Direction::up);
    if (bound == ShadowPrice::Infinite())
        return false;
    m_Claims[claim].price = m_Claims[claim].price + bound;
    for (Int32 k : m_LabelledClaims) {
        const PriorityQueue& via = m_Queues[m_Labels[k].viaQueue];
        const QueuedCell& h = via.heap.front();
        m_Claims[via.fromClaim].price =
            m_Claims[via.toClaim].price - ShadowPrice{h.difference, WrapMul(via.typeDelta, h.cell)};
    }
    while (q != -1) {
        const UInt32 to = m_Queues[q].toClaim;
        MoveTopCell(m_Queues[q]);
        q = m_Labels[to].viaQueue;
    }
    return true;
}

// ----- the passes

void DiscreteAllocation::LoadTile(UInt32 t, bool withBidPrices) {
    m_Tiles.Load(t, withBidPrices, m_Tile);
    for (PriorityQueue& q : m_Queues) {
        q.heap.clear();
        q.fromSuitabilities = m_Tile.suitabilities[m_Claims[q.fromClaim].type].data();
        q.toSuitabilities = m_Tile.suitabilities[m_Claims[q.toClaim].type].data();
    }
}

void DiscreteAllocation::CountTileCells(std::vector<UInt32>& counts, UInt32 firstCell, UInt32 endCell) const {
    for (UInt32 c = firstCell; c < endCell; ++c) {
        const UInt32 a = m_Tile.atomicRegions[c];
        if (a >= counts.size())
            m_Tiles.throwAtomicRegionOutOfRange(a);
        ++counts[a];
    }
}

void DiscreteAllocation::ScaleClaims(UInt64 processed, const std::vector<UInt32>& processedPerAtomicRegion) {
    if (processed == m_NrLandUnits) {
        for (std::size_t i = 0; i != m_Claims.size(); ++i)
            std::tie(m_Claims[i].min, m_Claims[i].max) = m_SavedClaims[i];
        return;
    }
    const RegionNetwork& network = Network();
    for (std::size_t i = 0; i != m_Claims.size(); ++i) {
        Claim& c = m_Claims[i];
        const auto [smin, smax] = m_SavedClaims[i];
        const UInt32 u = m_Partitionings[m_Types[c.type].partitioning].firstUniqueRegion + c.region;
        const UInt64 p = network.NeighbourTotal(RegionNetwork::unique_side, u, processedPerAtomicRegion);
        const UInt64 t = network.NeighbourTotal(RegionNetwork::unique_side, u, m_AtomicRegionCellCounts);
        // In 64 bits: a maximum near 2^32 must not wrap to a small number.
        const UInt64 lo = t ? p * smin / t : 0;
        const UInt64 hi = (t ? p * smax / t : 0) + 1;
        c.min = UInt32(std::min<UInt64>(std::max<UInt64>(c.min, lo), smin));
        c.max = UInt32(std::min<UInt64>(std::max<UInt64>(c.max, hi), smax));
    }
}

void DiscreteAllocation::DiscrAllocCells(UInt32 firstCell, UInt32 endCell, UInt32 tile) {
    UInt64 sumMin = 0;
    UInt64 sumMax = 0;
    for (const Claim& c : m_Claims) {
        sumMin += c.min;
        sumMax += c.max;
    }
    reportF(s_Progress, "DiscrAlloc %u: claims for %u cells: min=%u; max=%u", m_NrLandUnits, endCell, sumMin, sumMax);
    const UInt32 tileSize = UInt32(m_Tile.atomicRegions.size());
    const UInt32 nrTypes = UInt32(m_Types.size());
    UInt32 calls = 0;
    for (UInt32 c = firstCell; c < endCell; ++c) {
        const UInt32 a = m_Tile.atomicRegions[c];
        UInt32 bestType = nrTypes;
        UInt32 bestClaim = 0;
        ShadowPrice best{std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::min()};
        for (UInt32 t = 0; t != nrTypes; ++t) {
            const Int32 suitability = m_Tile.suitabilities[t][c];
            if (suitability < m_Threshold)
                continue;
            const UInt32 k = ClaimOf(t, a);
            const ShadowPrice price = m_Claims[k].price;
            const ShadowPrice bid{ShadowPrice::Wrap(suitability, price.value),
                                  ShadowPrice::Wrap(price.tieBreak, WrapMul(Int32(t), c))};
            if (bid > best) {
                best = bid;
                bestType = t;
                bestClaim = k;
            }
        }
        if (bestType == nrTypes) {
            reportF(s_Progress, "DiscrAllocCells: all suitabilities of cell %u are below the threshold %d", c,
                    m_Threshold);
            m_Tile.landUse[c] = c_NoLandUse;
            continue;
        }
        AssignCell(a, c, bestType);
        Claim& claim = m_Claims[bestClaim];
        ++claim.allocated;
        if (claim.allocated > claim.max || (claim.allocated > claim.min && claim.price > ShadowPrice{})) {
            const bool done = UpdateSplitterDown(bestClaim);
            m_LabelledClaims.clear();
            ++calls;
            if (!done && IsPowerOfTwo(claim.allocated - claim.max))
                reportF(s_Progress, "DiscrAlloc Warning: UpdateSplitterDown(%s) failed; now %u allocated",
                        ClaimRange(claim), claim.allocated);
        }
        if (c % c_ProgressCells == 0)
            reportF(s_Progress, "DiscrAllocCells %u.%u: Progress %u/%u; %u calls to UpdateSplitterDown", tile, tileSize,
                    c, endCell, calls);
    }
    reportF(s_Progress, "DiscrAllocCells %u.%u: %u cells completed with %u calls to UpdateSplitterDown", tile, tileSize,
            std::max(firstCell, endCell), calls);
}

void DiscreteAllocation::DiscrAllocMinClaims() {
    UInt32 calls = 0;
    for (UInt32 i = 0; i != m_Claims.size(); ++i) {
        for (;;) {
            const Claim& c = m_Claims[i];
            const bool under = c.allocated < c.min || (c.allocated < c.max && c.price < ShadowPrice{});
            if (!under)
                break;
            ++calls;
            const bool done = UpdateSplitterUp(i);
            m_LabelledClaims.clear();
            if (!done) {
                reportF(s_Progress, "DiscrAlloc Warning: UpdateSplitterUp(%s) failed; only %u allocated",
                        ClaimRange(m_Claims[i]), m_Claims[i].allocated);
                break;
            }
        }
    }
    reportF(s_Progress, "DiscrAllocMinClaims completed with %u calls to UpdateSplitterUp", calls);
}

void DiscreteAllocation::ReportPriceAdjustments(UInt32 cells) {
    ShadowPrice lowest;
    ShadowPrice highest;
    for (Claim& c : m_Claims) {
        const ShadowPrice d = c.price - c.reportedPrice;
        if (d < lowest)
            lowest = d;
        if (d > highest)
            highest = d;
        c.reportedPrice = c.price;
    }
    reportF(s_Progress, "DiscrAllocCells %u:  %u cells completed: price adjustments range from %s to %s", m_NrLandUnits,
            cells, ShadowPriceText(lowest), ShadowPriceText(highest));
}

void DiscreteAllocation::RunAllocationPass(UInt32 firstCell, UInt32 endCell, UInt32 tile) {
    DiscrAllocCells(firstCell, endCell, tile);
    DiscrAllocMinClaims();
    ReportPriceAdjustments(endCell);
}

void DiscreteAllocation::WriteBidPrices() {
    const UInt32 n = UInt32(m_Tile.landUse.size());
    for (UInt32 c = 0; c != n; ++c) {
        const UInt8 k = m_Tile.landUse[c];
        m_Tile.bidPrices[c] = k == c_NoLandUse
                                  ? c_NullNumber
                                  : ShadowPrice::Wrap(m_Tile.suitabilities[k][c],
                                                      m_Claims[ClaimOf(k, m_Tile.atomicRegions[c])].price.value);
    }
}

void DiscreteAllocation::Solve(Int32 threshold) {
    CDebugContextHandle context("DiscrAlloc", "Solve", true);
    m_SavedClaims.resize(m_Claims.size());
    for (std::size_t i = 0; i != m_Claims.size(); ++i) {
        m_SavedClaims[i] = {m_Claims[i].min, m_Claims[i].max};
        m_Claims[i].min = m_Claims[i].max = 0;
    }
    m_Threshold = threshold == c_NullNumber ? c_NoThreshold : threshold;
    LoadTile(0, true);
    const UInt32 tileSize = UInt32(m_Tile.atomicRegions.size());
    UInt32 step = 1;
    while (tileSize / step > c_SmallestSample)
        step *= c_SampleGrowth;
    std::vector<UInt32> counts(m_AtomicRegionCellCounts.size(), 0);
    UInt32 end = 0;
    for (; step > 1; step /= c_SampleGrowth) {
        reportF(s_Progress, "DiscrAlloc: SolveScaled per %u cells", step);
        const UInt32 first = end;
        end = tileSize / step;
        CountTileCells(counts, first, end);
        ScaleClaims(end, counts);
        RunAllocationPass(first, end, 0);
    }
    CountTileCells(counts, end, tileSize);
    UInt64 done = tileSize;
    ScaleClaims(done, counts);
    RunAllocationPass(end, tileSize, 0);
    WriteBidPrices();
    for (UInt32 t = 1; done < m_NrLandUnits && t < m_Tiles.NrTiles(); ++t) {
        LoadTile(t, true);
        reportF(s_Progress, "DiscrAlloc: Start processing extra tile %u", t);
        const UInt32 n = UInt32(m_Tile.atomicRegions.size());
        CountTileCells(counts, 0, n);
        done += n;
        ScaleClaims(done, counts);
        RunAllocationPass(0, n, t);
        WriteBidPrices();
    }
}

bool DiscreteAllocation::CheckAllClaims(std::string& messages) const {
    bool ok = true;
    for (const Claim& c : m_Claims) {
        if (IsClaimSatisfied(c))
            continue;
        const SharedStr text =
            mySSPrintF("%s; %u allocated for price %s; ", ClaimRange(c), c.allocated, ShadowPriceText(c.price));
        reportF(s_Progress, "CheckAllClaims failed: %s", text);
        messages += text.c_str();
        ok = false;
    }
    return ok;
}

AllocationStatistics DiscreteAllocation::ComputeStatistics() {
    AllocationStatistics s;
    s.tiles = m_Tiles.NrTiles();
    const UInt32 nrTypes = UInt32(m_Types.size());
    for (UInt32 t = 0; t != s.tiles; ++t) {
        LoadTile(t, false);
        const UInt32 n = UInt32(m_Tile.landUse.size());
        s.landUnits += n;
        for (UInt32 c = 0; c != n; ++c) {
            const UInt32 k = m_Tile.landUse[c];
            if (k == c_NoLandUse)
                continue;
            const UInt32 a = m_Tile.atomicRegions[c];
            s.total += m_Tile.suitabilities[k][c];
            auto bidOf = [&](UInt32 j) {
                const ShadowPrice price = m_Claims[ClaimOf(j, a)].price;
                return ShadowPrice{ShadowPrice::Wrap(m_Tile.suitabilities[j][c], price.value),
                                   ShadowPrice::Wrap(price.tieBreak, WrapMul(Int32(j), c))};
            };
            ShadowPrice best = bidOf(k);
            bool improved = false;
            bool blocked = false;
            for (UInt32 j = 0; j != nrTypes; ++j) {
                const ShadowPrice bid = bidOf(j);
                if (bid > best) {
                    s.gap += UInt64(Int64(bid.value) - Int64(best.value));
                    best = bid;
                    improved = true;
                    blocked = m_Tile.suitabilities[j][c] < m_Threshold;
                }
            }
            s.betterOptions += improved;
            s.thresholdBlocked += improved && blocked;
        }
    }
    return s;
}

std::string CompletedStatusText(const AllocationStatistics& s) {
    std::string text = "DiscreAlloc completed";
    if (s.tiles > 1)
        text += mySSPrintF(" for %u tiles", s.tiles).c_str();
    // The total is signed: suitabilities may be negative.
    text += mySSPrintF(" with a total magnified suitability of %d over %u land units", s.total, s.landUnits).c_str();
    if (s.landUnits)
        text += mySSPrintF(" = %lf per land unit", double(s.total) / double(s.landUnits)).c_str();
    if (!s.betterOptions) {
        text += ", which is optimal";
        return text;
    }
    text += mySSPrintF(" with at most %u from optimum due to %u(=%lf%%) better options", s.gap, s.betterOptions,
                       100.0 * s.betterOptions / double(std::max<UInt64>(s.landUnits, 1)))
                .c_str();
    if (s.landUnits)
        text += mySSPrintF(" = %lf per land unit", double(s.gap) / double(s.landUnits)).c_str();
    if (s.thresholdBlocked > 0 && s.thresholdBlocked < s.betterOptions)
        text += mySSPrintF(" of which %u", s.thresholdBlocked).c_str();
    if (s.thresholdBlocked > 0)
        text += " due to the threshold blocking effective shadow price adjustments";
    if (s.betterOptions > s.thresholdBlocked) {
        if (s.thresholdBlocked > 0)
            text += mySSPrintF(" and the remaining %u options", s.betterOptions - s.thresholdBlocked).c_str();
        text += s.tiles > 1 ? " possibly due to shadow price variations between tiles"
                            : " UNEXPECTED and SUSPECT, please report";
    }
    return text;
}

} // namespace kel::allocation
