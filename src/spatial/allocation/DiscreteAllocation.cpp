/*
 * Gives each cell the land-use type with the highest bid, then corrects the claims by moving cells
 * along cheapest paths between them. Solve drives passes over growing prefixes of the first tile
 * and then over any further tiles; a pass first assigns new cells, then fills claims that fall
 * short. Claims are nodes and priority queues are arcs, each heap holding the cells of one claim
 * that could move to another. Both splitter updates share FindPath, which leaves its result in the
 * labels and the labelled-claims list; they adjust prices from these before moving cells.
 * Allocated counts and prices carry over between passes and tiles, while the heaps are emptied for
 * every tile.
 */
#include "spatial/allocation/DiscreteAllocation.h"

#include "core/errors/ContextHandle.h"
#include "core/errors/DebugStream.h"
#include "core/text/Format.h"
#include "spatial/allocation/AllocationHeap.h"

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

// The arithmetic runs in unsigned integers because signed overflow is undefined in C++; a result
// outside the 32-bit range wraps, as it does in ShadowPrice.
Int32 WrapSub(Int32 a, Int32 b) {
    return Int32(UInt32(a) - UInt32(b));
}
Int32 WrapMul(Int32 a, UInt32 b) {
    return Int32(UInt32(a) * b);
}

// Zero is excluded explicitly, since the bit test alone would accept it.
bool IsPowerOfTwo(UInt32 v) {
    return v && !(v & (v - 1));
}

} // namespace

DiscreteAllocation::DiscreteAllocation(std::vector<LandUseType> types, std::vector<Partitioning> partitionings,
                                       std::vector<Claim> claims, std::vector<UInt32> atomicRegionCellCounts,
                                       UInt64 nrLandUnits, AllocationTiles& tiles)
    : m_Types(std::move(types)), m_Partitionings(std::move(partitionings)), m_Claims(std::move(claims)),
      m_AtomicRegionCellCounts(std::move(atomicRegionCellCounts)), m_NrLandUnits(nrLandUnits), m_Tiles(tiles) {
    // Regions get one running number over all partitionings: with 3 and 5 regions the offsets are
    // 0 and 3, and the total is 8.
    for (Partitioning& p : m_Partitionings) {
        p.firstUniqueRegion = m_NrUniqueRegions;
        m_NrUniqueRegions += p.nrRegions;
    }
}

// Strictly between the bounds, a positive price fails. With min 2, max 5 and 3 allocated, price
// {0, 0} passes and {1, 0} does not; with 2 allocated both pass.
bool DiscreteAllocation::IsClaimSatisfied(const Claim& c) {
    const ShadowPrice zero;
    return c.allocated == c.max || (c.min <= c.allocated && c.allocated <= c.max && c.price <= zero) ||
           (c.allocated == c.min && c.price >= zero);
}

// ----- queues and splitter searches

void DiscreteAllocation::BuildPriorityQueues() {
    // Creates one queue per ordered pair of different claims that meet in some atomic region.
    // Atomic regions with the same pair of claims share the queue, so the table may hold one index
    // many times. The loops push entries in the order region, from-type, to-type, which is the
    // layout QueueOf computes its index from.
    const UInt32 nrTypes = UInt32(m_Types.size());
    const UInt32 nrAtomic = UInt32(m_AtomicRegionCellCounts.size());
    m_QueueTable.clear();
    m_QueueTable.reserve(std::size_t(nrAtomic) * nrTypes * nrTypes);
    std::map<std::pair<UInt32, UInt32>, Int32> made;
    for (UInt32 a = 0; a != nrAtomic; ++a)
        for (UInt32 j = 0; j != nrTypes; ++j)
            for (UInt32 k = 0; k != nrTypes; ++k) {
                if (j == k) {
                    // The diagonal gets a placeholder so that later entries keep their computed
                    // positions.
                    m_QueueTable.push_back(-1);
                    continue;
                }
                const UInt32 from = ClaimOf(j, a);
                const UInt32 to = ClaimOf(k, a);
                // The size before the insertion is the index the new queue will have, so the
                // emplace_back below must follow directly for a new pair.
                auto [pos, isNew] = made.try_emplace({from, to}, Int32(m_Queues.size()));
                if (isNew) {
                    PriorityQueue& q = m_Queues.emplace_back();
                    Claim& f = m_Claims[from];
                    Claim& t = m_Claims[to];
                    q.toBeforeFrom = t.type < f.type;
                    // Each claim heads two linked lists threaded through the queues by index, one
                    // of outgoing and one of incoming queues. The new queue goes in front of both,
                    // and -1 ends a list.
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
        // The comparison is reversed because the heap keeps its greatest element on top.
        if (x.difference != y.difference)
            return x.difference > y.difference;
        // This agrees with the tie-break typeDelta x cell in MoveCost. From type 3 to type 1 the
        // delta is 2, so cell 5 (10) is cheaper than cell 9 (18); from 1 to 3 it is -2, so cell 9
        // (-18) is cheaper than cell 5 (-10).
        return toBeforeFrom ? x.cell > y.cell : x.cell < y.cell;
    }
};
} // namespace

// The key is the suitability lost by the move and leaves out the prices. Prices shift all cells of
// a queue equally, so a price change needs no reordering of the heap.
void DiscreteAllocation::PushCell(PriorityQueue& q, UInt32 cell) {
    HeapPush(q.heap, QueuedCell{WrapSub(q.fromSuitabilities[cell], q.toSuitabilities[cell]), cell},
             CellOrder{q.toBeforeFrom});
}

void DiscreteAllocation::PopCell(PriorityQueue& q) {
    HeapPop(q.heap, CellOrder{q.toBeforeFrom});
}

ShadowPrice DiscreteAllocation::Bid(UInt32 type, UInt32 claim, UInt32 cell) const {
    const ShadowPrice price = m_Claims[claim].price;
    return {ShadowPrice::Wrap(m_Tile.suitabilities[type][cell], price.value),
            ShadowPrice::Wrap(price.tieBreak, WrapMul(Int32(type), cell))};
}

// This is the from-type's bid minus the to-type's bid for the cell. With a difference of 3 and
// price values 2 and 4, the value is 3 + 2 - 4 = 1.
ShadowPrice DiscreteAllocation::MoveCost(const PriorityQueue& q, const QueuedCell& c) const {
    const ShadowPrice prices = m_Claims[q.fromClaim].price - m_Claims[q.toClaim].price;
    return {ShadowPrice::Wrap(c.difference, prices.value),
            ShadowPrice::Wrap(prices.tieBreak, WrapMul(q.typeDelta, c.cell))};
}

// An empty queue costs infinity, which makes Expand leave it out of the search.
ShadowPrice DiscreteAllocation::QueueCost(const PriorityQueue& q) const {
    return q.heap.empty() ? ShadowPrice::Infinite() : MoveCost(q, q.heap.front());
}

void DiscreteAllocation::AssignCell(UInt32 atomicRegion, UInt32 cell, UInt32 type) {
    m_Tile.landUse[cell] = UInt8(type);
    // Only types at or above the threshold get an entry, so a later move cannot bring the cell to
    // a type below it.
    for (UInt32 t = 0; t != m_Types.size(); ++t)
        if (t != type && m_Tile.suitabilities[t][cell] >= m_Threshold)
            PushCell(m_Queues[QueueOf(atomicRegion, type, t)], cell);
}

// Deletion is lazy: the cell is taken out only where it is on top, and its other entries stay
// until they surface. The rule kept is that the top of a queue is a cell that now has the
// from-type, which QueueCost and MoveTopCell rely on.
void DiscreteAllocation::RemoveCell(UInt32 atomicRegion, UInt32 cell, UInt32 type) {
    for (UInt32 t = 0; t != m_Types.size(); ++t) {
        if (t == type)
            continue;
        PriorityQueue& q = m_Queues[QueueOf(atomicRegion, type, t)];
        if (q.heap.empty() || q.heap.front().cell != cell)
            continue;
        // A cell that left this type and came back has several equal entries, which surface
        // together. They are matched by cell number because landUse still holds the old type at
        // this point.
        while (!q.heap.empty() && q.heap.front().cell == cell)
            PopCell(q);
        // Removing the top may expose cells that left earlier while they were deeper in the heap;
        // these are dropped now.
        while (!q.heap.empty() && m_Tile.landUse[q.heap.front().cell] != type)
            PopCell(q);
    }
}

// Tells whether a downward path may end here with no change to this claim's price: there is room,
// and the claim is either short of its minimum or not held up by a positive price.
bool DiscreteAllocation::CanAbsorb(const Claim& c) const {
    return c.allocated < c.max && (c.allocated < c.min || c.price <= ShadowPrice{});
}

// The mirror case for an upward path: the claim can spare a cell, and it is either over its
// maximum or not held down by a negative price.
bool DiscreteAllocation::CanRelease(const Claim& c) const {
    return c.allocated > c.min && (c.allocated > c.max || c.price >= ShadowPrice{});
}

void DiscreteAllocation::StartSearch(UInt32 claim, Direction d) {
    // A new stamp makes all labels of earlier searches invalid without clearing them. Fresh labels
    // have stamp 0, and the first search uses 1.
    ++m_Stamp;
    m_SearchHeap.clear();
    m_Labels.resize(m_Claims.size());
    Expand(claim, -1, ShadowPrice{}, d);
}

namespace {
// Used as the heap's order, this puts the entry with the smallest distance on top.
bool FartherThan(const auto& a, const auto& b) {
    return a.distance > b.distance;
}
} // namespace

// Settles the claim at its distance and offers its neighbours to the search, as in Dijkstra's
// algorithm. Downward it follows the outgoing queues, upward the incoming ones, so an upward path
// runs against the direction in which cells move.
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

// Several queues can lead to the same claim, so entries may be outdated by the time they surface.
// On true, the front of the search heap leads to an unlabelled claim.
bool DiscreteAllocation::SkipLabelled(Direction d) {
    while (!m_SearchHeap.empty()) {
        if (!IsLabelled(OtherEnd(m_Queues[m_SearchHeap.front().queue], d)))
            return true;
        HeapPop(m_SearchHeap, FartherThan<SearchEntry, SearchEntry>);
    }
    return false;
}

// Finds the cheapest way to shift one cell away from the start (down) or towards it (up). On entry
// `bound` is the cost to beat, on return the cost found. The result is the last queue of the path,
// or -1 if no path beats the bound. Callers must clear m_LabelledClaims afterwards, because this
// function appends to it.
Int32 DiscreteAllocation::FindPath(UInt32 start, ShadowPrice& bound, Direction d) {
    Int32 best = -1;
    StartSearch(start, d);
    const bool down = d == Direction::down;
    while (SkipLabelled(d)) {
        const SearchEntry top = m_SearchHeap.front();
        const UInt32 y = OtherEnd(m_Queues[top.queue], d);
        const Claim& claim = m_Claims[y];
        const bool ends = down ? CanAbsorb(claim) : CanRelease(claim);
        // A claim with room but a positive price can also end the path, if its price first drops
        // to zero. At distance 4 and price 3 the candidate is 7; with that bound the caller's
        // price step lowers the claim by 7 - 4 = 3, exactly to zero. Upward, the same holds for
        // negative prices.
        if (!ends && (down ? claim.allocated < claim.max : claim.allocated > claim.min)) {
            const ShadowPrice candidate = down ? top.distance + claim.price : top.distance - claim.price;
            if (candidate < bound) {
                bound = candidate;
                best = top.queue;
            }
        }
        // Entries surface in order of distance, so nothing left in the heap can improve on the
        // bound.
        if (top.distance > bound)
            return best;
        if (ends) {
            // The end claim needs a label although it is not expanded, because the callers look up
            // the queue of every labelled claim.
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
    // The cell and both claims are copied first, since RemoveCell pops entries from this very
    // queue. The queue must not be empty.
    const UInt32 h = q.heap.front().cell;
    const UInt32 a = m_Tile.atomicRegions[h];
    const UInt32 from = q.fromClaim;
    const UInt32 to = q.toClaim;
    --m_Claims[from].allocated;
    RemoveCell(a, h, m_Claims[from].type);
    AssignCell(a, h, m_Claims[to].type);
    ++m_Claims[to].allocated;
}

// Relieves a claim that is over its maximum, or over its minimum with a positive price, by moving
// at most one cell out. It returns false, with prices and cells unchanged, when no path exists.
bool DiscreteAllocation::UpdateSplitterDown(UInt32 claim) {
    ShadowPrice bound = ShadowPrice::Infinite();
    // Within the maximum, lowering the price to zero is an alternative to moving a cell. If no
    // path costs less than or the same as the price, q stays -1, the price becomes zero and no
    // cell moves.
    if (m_Claims[claim].allocated <= m_Claims[claim].max)
        bound = m_Claims[claim].price;
    Int32 q = FindPath(claim, bound, Direction::down);
    if (bound == ShadowPrice::Infinite())
        return false;
    m_Claims[claim].price = m_Claims[claim].price - bound;
    // Each new price makes the cost of the top cell of the claim's queue exactly zero. The list is
    // in label order, so the price at the near end is already updated. This must precede the moves
    // below, which change the heap tops.
    for (Int32 k : m_LabelledClaims) {
        const PriorityQueue& via = m_Queues[m_Labels[k].viaQueue];
        const QueuedCell& h = via.heap.front();
        m_Claims[via.toClaim].price =
            m_Claims[via.fromClaim].price + ShadowPrice{h.difference, WrapMul(via.typeDelta, h.cell)};
    }
    // Walks from the end of the path back to the start, whose label has queue -1. For a path A to
    // B to C, a cell goes from B to C and then one from A to B, so A loses one, C gains one and B
    // keeps its count.
    while (q != -1) {
        const UInt32 from = m_Queues[q].fromClaim;
        MoveTopCell(m_Queues[q]);
        q = m_Labels[from].viaQueue;
    }
    return true;
}

// Mirrors UpdateSplitterDown: the claim's price rises and at most one cell moves in. At or above
// the minimum, raising a negative price to zero is the alternative to a path.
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
        // Here the claim nearer the start is the to-claim, so the equation for zero cost is solved
        // for the from-claim.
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
        // Queued cells are tile-local numbers, so entries of the previous tile would be
        // meaningless. The suitability pointers are renewed because Load ends the validity of the
        // old arrays.
        q.heap.clear();
        q.fromSuitabilities = m_Tile.suitabilities[m_Claims[q.fromClaim].type].data();
        q.toSuitabilities = m_Tile.suitabilities[m_Claims[q.toClaim].type].data();
    }
}

void DiscreteAllocation::CountTileCells(std::vector<UInt32>& counts, UInt32 firstCell, UInt32 endCell) const {
    for (UInt32 c = firstCell; c < endCell; ++c) {
        const UInt32 a = m_Tile.atomicRegions[c];
        // The check must come before the cells are allocated, since ClaimOf uses the atomic region
        // as an index without testing it.
        if (a >= counts.size())
            m_Tiles.throwAtomicRegionOutOfRange(a);
        ++counts[a];
    }
}

void DiscreteAllocation::ScaleClaims(UInt64 processed, const std::vector<UInt32>& processedPerAtomicRegion) {
    // Once all land units are counted the exact claims return, without the rounding of the scaled
    // ones.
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
        // With 100 of 1000 cells processed and a claim of 200 to 300, the scaled bounds are 20 and
        // 31; the extra 1 leaves room after rounding down. The bounds grow from pass to pass and
        // are capped at the real claim.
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
            const ShadowPrice bid = Bid(t, k, c);
            // The comparison is strict, so on an exactly equal bid the type with the lowest
            // position keeps the cell.
            if (bid > best) {
                best = bid;
                bestType = t;
                bestClaim = k;
            }
        }
        if (bestType == nrTypes) {
            reportF(s_Progress, "DiscrAllocCells: all suitabilities of cell %u are below the threshold %d", c,
                    m_Threshold);
            // Such a cell counts for no claim and enters no queue.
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
            // Each further cell may fail again, so the warning is given only at an excess of 1, 2,
            // 4, 8 and so on.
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
    // One round over the claims suffices for the minimums: a path takes a cell only from a claim
    // above its minimum, so claims handled earlier do not drop below theirs.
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
                // Without this exit a claim that no path can reach would keep the loop running
                // forever.
                break;
            }
        }
    }
    reportF(s_Progress, "DiscrAllocMinClaims completed with %u calls to UpdateSplitterUp", calls);
}

void DiscreteAllocation::ReportPriceAdjustments(UInt32 cells) {
    // Both ends start at zero, so the reported range includes zero even if every price moved the
    // same way.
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
        // The test for no type must come first, because 255 is not a position in the
        // suitabilities. The tie-break is left out of the written price.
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
        // ScaleClaims can only raise the bounds, so they must start at zero.
        m_Claims[i].min = m_Claims[i].max = 0;
    }
    m_Threshold = threshold == c_NullNumber ? c_NoThreshold : threshold;
    LoadTile(0, true);
    const UInt32 tileSize = UInt32(m_Tile.atomicRegions.size());
    // For 100000 cells the step grows to 256, and the passes end at cells 390, 1562, 6250, 25000
    // and finally 100000. Each sample is a prefix of the tile, and a pass assigns only the cells
    // the previous one did not reach.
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
    // The prices must be written while the tile is still bound. Tiles that follow may change the
    // claims' prices, but not the results already written.
    WriteBidPrices();
    for (UInt32 t = 1; done < m_NrLandUnits && t < m_Tiles.NrTiles(); ++t) {
        LoadTile(t, true);
        reportF(s_Progress, "DiscrAlloc: Start processing extra tile %u", t);
        const UInt32 n = UInt32(m_Tile.atomicRegions.size());
        CountTileCells(counts, 0, n);
        // The counts and this total run on over all tiles, so the bounds reach the full claims
        // when the last land unit is included.
        done += n;
        ScaleClaims(done, counts);
        RunAllocationPass(0, n, t);
        WriteBidPrices();
    }
}

bool DiscreteAllocation::CheckAllClaims(std::string& messages) const {
    bool ok = true;
    // The loop continues after a failure, so the messages cover every claim that does not hold.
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

} // namespace kel::allocation
