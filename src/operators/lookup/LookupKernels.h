// The two halves of lookup(index, values): finding where each index value's element lies among the tiles of the
// values' domain (one locator per index type), and gathering the values found (one filler per value type). The
// operator of a pair of types only joins the two, so the loops exist per type and not per pair of types.
#pragma once

#include "operators/lookup/IndexPositions.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kel {

/// Elements are located and gathered in blocks of this many, a multiple of 32 so that packed results are written
/// a word at a time.
inline constexpr SizeT c_LookupBlock = 1024;

/// Where the elements that index values name lie among the tiles of the values' domain. Made once per
/// calculation and only read while tiles are filled, from any thread.
class LookupLocator {
public:
    virtual ~LookupLocator() = default;
    /// The number of tiles of the values' domain; tile slot NrValuesTiles() stands for "no value".
    UInt32 NrValuesTiles() const { return m_NrTiles; }
    bool IsSingleTile() const { return m_NrTiles == 1; }
    /// For elements [first, first + n) of index tile t: with a single values tile, the offset in it or
    /// c_NoPosition; else the tile slot and the offset in that tile, with slot NrValuesTiles() and offset 0 where
    /// no tile holds the element. Where tiles overlap, the last one that holds an element counts.
    virtual void Locate(const AbstrDataObject& index, tile_id t, SizeT first, SizeT n, UInt32* offsets,
                        UInt32* slots) const = 0;

protected:
    UInt32 m_NrTiles = 0;
};

/// The positions of one block of located elements, as Locate writes them.
struct LocatedBlock {
    std::array<UInt32, c_LookupBlock> offsets, slots;
    SizeT first = 0;
    SizeT n = 0;
};

/// The locator over the tiles of the values' domain; defined for the eight index types.
template <typename I>
std::unique_ptr<LookupLocator> MakeLookupLocator(const Unit<I>& valuesDomain);

/// Fills tile t of the result with the values that the index tile t names; defined for the 22 value types.
template <typename V>
void LookupFillTile(AbstrDataObject& result, tile_id t, const AbstrDataObject& index, const AbstrDataObject& values,
                    const LookupLocator& locator);

/// Runs body(first, last) over [0, n) in chunks whose bounds are multiples of 32, in parallel when
/// multi-threading is on.
template <typename F>
void ForEachChunk(SizeT n, F&& body) {
    constexpr SizeT chunk = SizeT(1) << 16;
    const tile_id nrChunks = tile_id((UInt64(n) + chunk - 1) / chunk);
    parallel_tileloop(nrChunks, [&](tile_id c) {
        const SizeT first = SizeT(c) * chunk;
        body(first, std::min<SizeT>(n, first + chunk));
    });
}

} // namespace kel
