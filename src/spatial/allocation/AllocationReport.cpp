// The texts of an allocation: names of claims and regions in its messages, and the statistics of its outcome.
#include "spatial/allocation/DiscreteAllocation.h"

#include "core/text/Format.h"

#include <algorithm>

namespace kel::allocation {

namespace {

// A price part equal to c_NullNumber is shown as "null" instead of its stored number.
std::string IntText(Int32 v) {
    return v == c_NullNumber ? std::string("null") : std::to_string(v);
}

} // namespace

SharedStr ShadowPriceText(ShadowPrice price) {
    return mySSPrintF("{%s, %s}", IntText(price.value), IntText(price.tieBreak));
}

SharedStr DiscreteAllocation::ClaimRange(const Claim& claim) const {
    const LandUseType& type = m_Types[claim.type];
    return mySSPrintF("ClaimRange(type %u (%s), %s) = [min %u, max %u]", claim.type,
                      type.name.IsDefined() ? type.name.c_str() : "",
                      m_Tiles.RegionLabel(type.partitioning, claim.region).c_str(), claim.min, claim.max);
}

// Unique regions are numbered through, partitioning after partitioning, so each step takes off the
// regions of the partitioning it passes. With 3 regions in the first and 4 in the second, u = 5
// fails the test against 3, becomes 2, and names region 2 of partitioning 1.
SharedStr DiscreteAllocation::UniqueRegionName(UInt32 u) const {
    // Made before the loop lowers u, so a number past the last partitioning is still reported as
    // it was passed in.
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

// Reads the finished allocation back and checks for each allocated cell whether another type bids
// more than the one it got. The cells must still hold type positions, since the land use indexes
// the suitabilities.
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
            // An unallocated cell still counts in landUnits, so it lowers the averages per land
            // unit.
            if (k == c_NoLandUse)
                continue;
            const UInt32 a = m_Tile.atomicRegions[c];
            s.total += m_Tile.suitabilities[k][c];
            auto bidOf = [&](UInt32 j) { return Bid(j, ClaimOf(j, a), c); };
            ShadowPrice best = bidOf(k);
            bool improved = false;
            bool blocked = false;
            for (UInt32 j = 0; j != nrTypes; ++j) {
                const ShadowPrice bid = bidOf(j);
                if (bid > best) {
                    // The steps add up to the difference between the highest bid and the cell's
                    // own. For an own bid of 10 and others of 14, 12 and 17, it adds 4 and then 3,
                    // which is 17 - 10. Int64 keeps the difference of two distant values from
                    // overflowing.
                    s.gap += UInt64(Int64(bid.value) - Int64(best.value));
                    best = bid;
                    improved = true;
                    // Overwritten at each improvement, so in the end it tells about the best
                    // bidding type only.
                    blocked = m_Tile.suitabilities[j][c] < m_Threshold;
                }
            }
            // A cell counts once, however many types outbid its own, and thresholdBlocked never
            // exceeds betterOptions.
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
    // The maximum with 1 keeps the percentage from dividing by zero.
    text += mySSPrintF(" with at most %u from optimum due to %u(=%lf%%) better options", s.gap, s.betterOptions,
                       100.0 * s.betterOptions / double(std::max<UInt64>(s.landUnits, 1)))
                .c_str();
    if (s.landUnits)
        text += mySSPrintF(" = %lf per land unit", double(s.gap) / double(s.landUnits)).c_str();
    // The number is given only when part of the options is blocked. With 10 better options of
    // which 4 are blocked, the text says "of which 4", gives the threshold as the reason and goes
    // on with "the remaining 6 options".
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
