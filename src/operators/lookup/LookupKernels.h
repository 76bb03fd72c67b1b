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
    /// Where the tiles of the values' domain follow each other in ascending order without gap or overlap: a
    /// locator of one tile that numbers their elements one after another, as if they were joined; else null.
    virtual std::unique_ptr<LookupLocator> MakeJoined() const { return nullptr; }
    /// The number of elements of values tile `tile` by the values' domain.
    virtual UInt32 TileCount(UInt32 tile) const = 0;

protected:
    UInt32 m_NrTiles = 0;
};

/// The positions of one block of located elements, as Locate writes them.
struct LocatedBlock {
    std::array<UInt32, c_LookupBlock> offsets, slots;
    SizeT first = 0;
    SizeT n = 0;
};

/// The values of every tile of the values' domain copied, in the order of the tiles, into one buffer of huge pages,
/// with the locator that numbers its elements. Values read at random from many tiles, each in memory of its own
/// on small pages, cost the processor a walk of the page tables for nearly every read, which makes such a lookup
/// take about twice the time that it takes on one buffer; the copy is a single pass. Made once per calculation and
/// only read while tiles are filled.
class JoinedValues {
public:
    JoinedValues(void* data, std::size_t bytes, SizeT count, std::unique_ptr<LookupLocator> locator);
    ~JoinedValues();
    JoinedValues(const JoinedValues&) = delete;
    JoinedValues& operator=(const JoinedValues&) = delete;

    const void* Data() const { return m_Data; }
    SizeT Count() const { return m_Count; }
    const LookupLocator& Locator() const { return *m_Locator; }

private:
    void* m_Data;
    std::size_t m_Bytes;
    SizeT m_Count;
    std::unique_ptr<LookupLocator> m_Locator;
};

/// Values of at least this many bytes are joined, a huge page's worth: fewer fit the processor's table of pages.
inline constexpr std::size_t c_MinJoinedBytes = std::size_t(2) << 20;
/// And at most this many, since the copy takes memory beside the tiles; on several threads, the copy of values of
/// 128 MiB and more into fresh memory cost more than the reads from it gained.
inline constexpr std::size_t c_MaxJoinedBytes = std::size_t(64) << 20;

/// The joined values for a lookup of the index, where it gains from them: values of a fixed size in tiles that
/// follow each other (LookupLocator::MakeJoined), each holding as many as its tile counts, c_MinJoinedBytes to
/// c_MaxJoinedBytes of them, at least as many index elements as values, and an index whose first block reads
/// them at random, most of its values more than a small page away from the one before; else null, also when the
/// memory cannot be had. A lookup in the order of the values reads each tile's pages one after another and would
/// gain nothing from the copy. Defined for the 22 value types.
template <typename V>
std::unique_ptr<JoinedValues> JoinLookupValues(const AbstrDataObject& index, const AbstrDataObject& values,
                                               const LookupLocator& locator, SizeT nrIndexElements);

/// The locator over the tiles of the values' domain; defined for the eight index types.
template <typename I>
std::unique_ptr<LookupLocator> MakeLookupLocator(const Unit<I>& valuesDomain);

/// Fills tile t of the result with the values that the index tile t names, from the joined values where given;
/// defined for the 22 value types.
template <typename V>
void LookupFillTile(AbstrDataObject& result, tile_id t, const AbstrDataObject& index, const AbstrDataObject& values,
                    const LookupLocator& locator, const JoinedValues* joined);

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
