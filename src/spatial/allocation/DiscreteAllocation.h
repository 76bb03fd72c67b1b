// The discrete allocation of land-use types to cells against minimum and maximum claims per region, as a
// transportation problem with one shadow price per claim. The solver works on plain arrays: types, partitionings,
// claims and the cell counts of the atomic regions are given as numbers, and the cells come tile by tile from an
// AllocationTiles source, which the operator binds to its items. Everything is 0-based positions; the operator maps
// the values of its units to them.
//
// The outcome depends on the order of the work, not only on the claims: the lazy heaps, the tie-break type x cell
// and the order of the passes decide which of several optima comes out, so they are kept as they are.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"
#include "core/values/ValueTraits.h"
#include "spatial/allocation/RegionNetwork.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kel::allocation {

/// A claim's price: a value and a tie-break, ordered lexicographically and added component by component with
/// 32-bit wrap-around.
struct ShadowPrice {
    Int32 value = 0;
    Int32 tieBreak = 0;

    friend bool operator==(ShadowPrice a, ShadowPrice b) = default;
    friend bool operator<(ShadowPrice a, ShadowPrice b) {
        return a.value < b.value || (a.value == b.value && a.tieBreak < b.tieBreak);
    }
    friend bool operator>(ShadowPrice a, ShadowPrice b) { return b < a; }
    friend bool operator<=(ShadowPrice a, ShadowPrice b) { return !(b < a); }
    friend bool operator>=(ShadowPrice a, ShadowPrice b) { return !(a < b); }
    friend ShadowPrice operator+(ShadowPrice a, ShadowPrice b) {
        return {Wrap(a.value, b.value), Wrap(a.tieBreak, b.tieBreak)};
    }
    friend ShadowPrice operator-(ShadowPrice a, ShadowPrice b) { return a + -b; }
    friend ShadowPrice operator-(ShadowPrice a) {
        return {Int32(0u - UInt32(a.value)), Int32(0u - UInt32(a.tieBreak))};
    }

    static constexpr ShadowPrice Infinite() {
        return {std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::max()};
    }
    static Int32 Wrap(Int32 a, Int32 b) { return Int32(UInt32(a) + UInt32(b)); }
};

/// "{value, tieBreak}", a component of c_NullNumber written as "null".
SharedStr ShadowPriceText(ShadowPrice price);

/// The cells of one tile as the solver sees them: the atomic region (a position) and the suitability of every type
/// per tile-local cell, and the writable result arrays. `bidPrices` is empty when not asked for.
struct AllocationTile {
    std::span<const UInt32> atomicRegions;
    std::vector<std::span<const Int32>> suitabilities;
    std::span<UInt8> landUse;
    std::span<Int32> bidPrices;
};

/// Gives the solver the cells tile by tile and names regions in its messages.
class AllocationTiles {
public:
    virtual ~AllocationTiles() = default;
    virtual UInt32 NrTiles() const = 0;
    /// Binds `tile` to tile t; its arrays stay valid until the next call.
    virtual void Load(UInt32 t, bool withBidPrices, AllocationTile& tile) = 0;
    /// The text that names region r of partitioning p.
    virtual SharedStr RegionLabel(UInt32 p, UInt32 r) const = 0;
    /// Raises the error of an atomic-region position at or beyond the number of atomic regions.
    [[noreturn]] virtual void throwAtomicRegionOutOfRange(UInt32 position) const = 0;
};

/// What a landUse byte holds for a cell without type.
constexpr UInt8 c_NoLandUse = 255;
/// The threshold that stands for none.
constexpr Int32 c_NoThreshold = std::numeric_limits<Int32>::min();
/// What the price results hold, and the threshold argument may hold, for none; messages show it as "null".
constexpr Int32 c_NullNumber = c_UndefinedNumber;

struct Partitioning {
    std::vector<UInt32> regionOf; ///< the region (position) of each atomic region
    UInt32 nrRegions = 0;
    UInt32 firstUniqueRegion = 0; ///< kept in 32 bits whatever the width of the atomic-region ids
};

struct LandUseType {
    SharedStr name;
    UInt32 partitioning = 0;
    UInt32 firstClaim = 0;
    UInt32 nrClaims = 0;
};

struct Claim {
    UInt32 type = 0;
    UInt32 region = 0;
    UInt32 min = 0;
    UInt32 max = 0;
    UInt32 allocated = 0;
    ShadowPrice price;
    ShadowPrice reportedPrice;
    Int32 firstOutQueue = -1;
    Int32 firstInQueue = -1;
};

/// A cell in a priority queue, with the difference of its suitabilities for the queue's two types, which stays
/// while the tile is bound: comparing cells reads no suitabilities.
struct QueuedCell {
    Int32 difference;
    UInt32 cell;
};

/// The outcome of the statistics over all tiles after a solve.
struct AllocationStatistics {
    UInt64 landUnits = 0;
    Int64 total = 0;
    UInt64 gap = 0;
    UInt32 betterOptions = 0;
    UInt32 thresholdBlocked = 0;
    UInt32 tiles = 0;
};

/// The status text of a completed allocation.
std::string CompletedStatusText(const AllocationStatistics& s);

/// One allocation problem and its working state.
class DiscreteAllocation {
public:
    DiscreteAllocation(std::vector<LandUseType> types, std::vector<Partitioning> partitionings,
                       std::vector<Claim> claims, std::vector<UInt32> atomicRegionCellCounts, UInt64 nrLandUnits,
                       AllocationTiles& tiles);

    /// Whether the claims can be met; appends a sentence to `messages` for every obstacle.
    bool FeasibilityTest(std::string& messages);
    /// Allocates every cell of every tile; c_NullNumber as threshold means none. FeasibilityTest must have passed.
    void Solve(Int32 threshold);
    /// Whether every claim holds; appends the failures to `messages`.
    bool CheckAllClaims(std::string& messages) const;
    AllocationStatistics ComputeStatistics();

    const std::vector<Claim>& Claims() const { return m_Claims; }
    const std::vector<LandUseType>& Types() const { return m_Types; }
    UInt32 NrUniqueRegions() const { return m_NrUniqueRegions; }
    UInt32 NrQueues() const { return UInt32(m_Queues.size()); }
    /// "ClaimRange(type %u (%s), %s) = [min %u, max %u]".
    SharedStr ClaimRange(const Claim& claim) const;
    SharedStr UniqueRegionName(UInt32 uniqueRegion) const;
    SharedStr AtomicRegionName(UInt32 atomicRegion) const;
    /// Whether the allocation of the claim is accepted; a claim at its maximum is, whatever its price.
    static bool IsClaimSatisfied(const Claim& claim);
    /// Sets up the queues between pairs of land-use types; after FeasibilityTest, before Solve.
    void BuildPriorityQueues();

private:
    // The steps of a pass.
    void LoadTile(UInt32 t, bool withBidPrices);
    void RunAllocationPass(UInt32 firstCell, UInt32 endCell, UInt32 tile);
    bool UpdateSplitterDown(UInt32 claim);
    bool UpdateSplitterUp(UInt32 claim);
    void AssignCell(UInt32 atomicRegion, UInt32 cell, UInt32 type);

    struct PriorityQueue {
        std::vector<QueuedCell> heap;
        bool toBeforeFrom = false;
        const Int32* fromSuitabilities = nullptr;
        const Int32* toSuitabilities = nullptr;
        Int32 nextOut = -1;
        Int32 nextIn = -1;
        Int32 typeDelta = 0;
        UInt32 fromClaim = 0;
        UInt32 toClaim = 0;
    };
    struct SearchEntry {
        ShadowPrice distance;
        Int32 queue;
    };
    struct ClaimLabel {
        UInt32 stamp = 0;
        ShadowPrice distance;
        Int32 viaQueue = -1;
    };
    enum class Direction { down, up };

    UInt32 ClaimOf(UInt32 type, UInt32 atomicRegion) const {
        const LandUseType& t = m_Types[type];
        return t.firstClaim + m_Partitionings[t.partitioning].regionOf[atomicRegion];
    }
    Int32 QueueOf(UInt32 atomicRegion, UInt32 from, UInt32 to) const {
        const std::size_t n = m_Types.size();
        return m_QueueTable[(std::size_t(atomicRegion) * n + from) * n + to];
    }
    /// What the cell offers a type through the type's claim: its suitability plus the claim's price, with the
    /// tie-break type x cell.
    ShadowPrice Bid(UInt32 type, UInt32 claim, UInt32 cell) const;
    ShadowPrice MoveCost(const PriorityQueue& q, const QueuedCell& cell) const;
    ShadowPrice QueueCost(const PriorityQueue& q) const;
    void PushCell(PriorityQueue& q, UInt32 cell);
    void PopCell(PriorityQueue& q);
    void RemoveCell(UInt32 atomicRegion, UInt32 cell, UInt32 type);
    bool CanAbsorb(const Claim& c) const;
    bool CanRelease(const Claim& c) const;
    bool IsLabelled(UInt32 claim) const { return m_Labels[claim].stamp == m_Stamp; }
    UInt32 OtherEnd(const PriorityQueue& q, Direction d) const {
        return d == Direction::down ? q.toClaim : q.fromClaim;
    }
    void StartSearch(UInt32 claim, Direction d);
    void Expand(UInt32 claim, Int32 via, ShadowPrice distance, Direction d);
    bool SkipLabelled(Direction d);
    Int32 FindPath(UInt32 start, ShadowPrice& bound, Direction d);
    void MoveTopCell(const PriorityQueue& q);

    void DiscrAllocCells(UInt32 firstCell, UInt32 endCell, UInt32 tile);
    void DiscrAllocMinClaims();
    void ReportPriceAdjustments(UInt32 cells);
    void CountTileCells(std::vector<UInt32>& counts, UInt32 firstCell, UInt32 endCell) const;
    void ScaleClaims(UInt64 processed, const std::vector<UInt32>& processedPerAtomicRegion);
    void WriteBidPrices();
    const RegionNetwork& Network();
    bool TestClaimBounds(const std::vector<UInt64>& minTotals, const std::vector<UInt64>& maxTotals,
                         std::string& messages);

    std::vector<LandUseType> m_Types;
    std::vector<Partitioning> m_Partitionings;
    std::vector<Claim> m_Claims;
    std::vector<UInt32> m_AtomicRegionCellCounts;
    UInt64 m_NrLandUnits;
    AllocationTiles& m_Tiles;
    UInt32 m_NrUniqueRegions = 0;
    Int32 m_Threshold = c_NoThreshold;

    std::unique_ptr<RegionNetwork> m_Network;
    std::vector<UInt64> m_ArcFlows;
    std::vector<UInt64> m_UniqueRegionFlows;

    AllocationTile m_Tile;
    std::vector<PriorityQueue> m_Queues;
    std::vector<Int32> m_QueueTable;
    std::vector<SearchEntry> m_SearchHeap;
    std::vector<ClaimLabel> m_Labels;
    UInt32 m_Stamp = 0;
    std::vector<Int32> m_LabelledClaims;
    std::vector<std::pair<UInt32, UInt32>> m_SavedClaims;
};

} // namespace kel::allocation
