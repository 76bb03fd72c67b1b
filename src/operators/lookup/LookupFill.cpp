// The fillers of lookup, one per kind of value: fixed-size values and packed values are gathered in blocks of
// located elements, in parallel chunks of a large tile; strings and point sequences are copied in one pass after
// the result's buffer has been reserved for all of them. Each position is tested against the size of the tile it
// addresses, so that data of another size than its unit's range is never read past its end. An element that no tile
// holds gets the undefined value: 0 for packed values, the undefined sequence (not the empty one) for strings and
// sequences.
#include "operators/lookup/LookupKernels.h"

#include "tree/data/arrays/DataArray.h"

#include <array>
#include <vector>

namespace kel {

namespace {

/// Keeps every tile of the values in memory while a result tile is filled.
template <typename V>
std::vector<TileLock> LockValueTiles(const DataArray<V>& values, UInt32 nrTiles) {
    std::vector<TileLock> locks;
    locks.reserve(nrTiles);
    for (UInt32 i = 0; i < nrTiles; ++i)
        locks.emplace_back(&values, i);
    return locks;
}

/// Gathers the elements of [begin, end) of index tile t: source(block, k) is the address of the value of
/// element k of a located block. The values are read at random, mostly from main memory, so they are asked for
/// well ahead; the next block is located before the current one is gathered, so that asking ahead runs on across
/// the bound of a block instead of stalling at the start of each.
template <typename V, typename Source>
void GatherChunk(V* out, tile_id t, SizeT begin, SizeT end, const AbstrDataObject& index, const LookupLocator& locator,
                 Source&& source) {
    constexpr SizeT ahead = 64;
    std::array<LocatedBlock, 2> blocks;
    auto locate = [&](LocatedBlock& block, SizeT first) {
        block.first = first;
        block.n = first < end ? std::min<SizeT>(c_LookupBlock, end - first) : 0;
        if (block.n)
            locator.Locate(index, t, first, block.n, block.offsets.data(), block.slots.data());
    };
    locate(blocks[0], begin);
    for (unsigned c = 0; blocks[c].n; c ^= 1) {
        const LocatedBlock& current = blocks[c];
        const LocatedBlock& next = blocks[c ^ 1];
        locate(blocks[c ^ 1], current.first + current.n);
        V* target = out + current.first;
        const SizeT n = current.n;
        const SizeT inBlock = n > ahead ? n - ahead : 0;
        SizeT k = 0;
        for (; k < inBlock; ++k) {
            __builtin_prefetch(source(current, k + ahead));
            target[k] = *source(current, k);
        }
        for (; k < n; ++k) {
            if (k + ahead - n < next.n)
                __builtin_prefetch(source(next, k + ahead - n));
            target[k] = *source(current, k);
        }
    }
}

/// Fills tile t of the result from values that lie in one span, as the single-tile locator places them.
template <typename V>
void FillFixedFromSpan(DataArray<V>& result, tile_id t, const AbstrDataObject& index, const LookupLocator& locator,
                       const V* data, SizeT size) {
    static const V undefined = UNDEFINED_VALUE<V>();
    const std::span<V> out = result.GetDataWrite(t);
    ForEachChunk(SizeT(out.size()), [&](SizeT begin, SizeT end) {
        GatherChunk(out.data(), t, begin, end, index, locator, [=](const LocatedBlock& block, SizeT k) {
            const UInt32 p = block.offsets[k];
            return p < size ? data + p : &undefined;
        });
    });
}

template <typename V>
void FillFixed(DataArray<V>& result, tile_id t, const AbstrDataObject& index, const DataArray<V>& values,
               const LookupLocator& locator) {
    static const V undefined = UNDEFINED_VALUE<V>();
    const UInt32 nv = locator.NrValuesTiles();
    std::vector<const V*> tiles(nv + 1, &undefined);
    SizeT firstTileSize = 0;
    for (UInt32 i = 0; i < nv; ++i) {
        decltype(auto) view = values.GetDataRead(i);
        tiles[i] = view.data();
        if (i == 0)
            firstTileSize = SizeT(view.size());
    }
    if (locator.IsSingleTile())
        return FillFixedFromSpan(result, t, index, locator, tiles[0], firstTileSize);
    const std::span<V> out = result.GetDataWrite(t);
    const V* const* const tileData = tiles.data();
    ForEachChunk(SizeT(out.size()), [&](SizeT begin, SizeT end) {
        GatherChunk(out.data(), t, begin, end, index, locator,
                    [=](const LocatedBlock& block, SizeT k) { return tileData[block.slots[k]] + block.offsets[k]; });
    });
}

/// Whether the first block of index tile 0 reads the values at random: most of its positions lie more than a
/// small page of values away from the one before.
template <typename V>
bool ReadsAtRandom(const AbstrDataObject& index, const LookupLocator& joined) {
    const TileLock lock(&index, 0);
    const SizeT n = std::min<SizeT>(c_LookupBlock, index.GetNrTileElements(0));
    if (n < 2)
        return false;
    std::array<UInt32, c_LookupBlock> offsets, slots;
    joined.Locate(index, 0, 0, n, offsets.data(), slots.data());
    constexpr UInt32 page = UInt32(4096 / sizeof(V));
    SizeT jumps = 0;
    for (SizeT k = 1; k < n; ++k) {
        const UInt32 a = offsets[k - 1], b = offsets[k];
        jumps += (a != c_NoPosition) & (b != c_NoPosition) & ((a > b ? a - b : b - a) > page);
    }
    return 2 * jumps > n;
}

/// Copies the value tiles into the joined buffer in parallel; false when a tile holds another number of values
/// than its tile of the domain counts.
template <typename V>
bool CopyValueTiles(V* target, const DataArray<V>& values, const LookupLocator& locator) {
    const UInt32 nv = locator.NrValuesTiles();
    std::vector<SizeT> starts(nv);
    SizeT next = 0;
    for (UInt32 i = 0; i < nv; ++i) {
        starts[i] = next;
        next += locator.TileCount(i);
    }
    std::atomic<bool> fits = true;
    parallel_tileloop(nv, [&](tile_id i) {
        const TileLock lock(&values, i);
        decltype(auto) view = values.GetDataRead(i);
        if (SizeT(view.size()) != locator.TileCount(i)) {
            fits = false;
            return;
        }
        std::memcpy(target + starts[i], view.data(), std::size_t(view.size()) * sizeof(V));
    });
    return fits;
}

template <int N>
UInt32 PackedAt(const UInt32* blocks, UInt32 p) {
    constexpr UInt32 perBlock = 32 / N;
    return (blocks[p / perBlock] >> ((p % perBlock) * N)) & ((1u << N) - 1);
}

template <int N>
void FillPacked(DataArray<bit_value<N>>& result, tile_id t, const AbstrDataObject& index,
                const DataArray<bit_value<N>>& values, const LookupLocator& locator) {
    static const UInt32 noValue = 0;
    constexpr UInt32 perBlock = 32 / N;
    const UInt32 nv = locator.NrValuesTiles();
    std::vector<const UInt32*> tiles(nv + 1, &noValue);
    SizeT firstTileSize = 0;
    for (UInt32 i = 0; i < nv; ++i) {
        decltype(auto) view = values.GetDataRead(i);
        if (view.size())
            tiles[i] = view.data_begin();
        if (i == 0)
            firstTileSize = SizeT(view.size());
    }
    const auto out = result.GetDataWrite(t);
    UInt32* blocks = out.data_begin();
    const bool single = locator.IsSingleTile();
    ForEachChunk(SizeT(out.size()), [&](SizeT begin, SizeT end) {
        std::array<UInt32, c_LookupBlock> offsets, slots;
        for (SizeT first = begin; first < end; first += c_LookupBlock) {
            const SizeT n = std::min<SizeT>(c_LookupBlock, end - first);
            locator.Locate(index, t, first, n, offsets.data(), slots.data());
            if (single)
                for (SizeT k = 0; k < n; ++k) {
                    const bool found = offsets[k] < firstTileSize;
                    slots[k] = found ? 0 : nv;
                    offsets[k] = found ? offsets[k] : 0;
                }
            // first is a multiple of 32, so the block's values start a word.
            for (SizeT k = 0; k < n; k += perBlock) {
                const SizeT m = std::min<SizeT>(perBlock, n - k);
                UInt32 word = 0;
                for (SizeT j = 0; j < m; ++j)
                    word |= PackedAt<N>(tiles[slots[k + j]], offsets[k + j]) << (j * N);
                UInt32& target = blocks[(first + k) / perBlock];
                if (m == perBlock)
                    target = word;
                else
                    bits::Merge(target, word, bits::LowBits(UInt32(m) * N));
            }
        }
    });
}

template <typename V>
void FillSequences(DataArray<V>& result, tile_id t, const AbstrDataObject& index, const DataArray<V>& values,
                   const LookupLocator& locator) {
    using E = typename DataArray<V>::element_type;
    using array_t = sequence_array<E>;
    const UInt32 nv = locator.NrValuesTiles();
    std::vector<const array_t*> tiles(nv);
    for (UInt32 i = 0; i < nv; ++i)
        tiles[i] = &values.GetDataRead(i);
    array_t& out = result.GetDataWrite(t);
    const SizeT n = out.size();
    const bool single = locator.IsSingleTile();
    std::array<UInt32, c_LookupBlock> offsets, slots;
    // Calls f(k, source) for every element of the tile, source null where no value is found.
    auto forEachSource = [&](auto&& f) {
        for (SizeT first = 0; first < n; first += c_LookupBlock) {
            const SizeT m = std::min<SizeT>(c_LookupBlock, n - first);
            locator.Locate(index, t, first, m, offsets.data(), slots.data());
            for (SizeT k = 0; k < m; ++k) {
                const UInt32 slot = single ? (offsets[k] < tiles[0]->size() ? 0 : nv) : slots[k];
                f(first + k, slot < nv ? tiles[slot] : nullptr, offsets[k]);
            }
        }
    };
    UInt64 total = 0;
    forEachSource([&](SizeT, const array_t* source, UInt32 p) {
        if (source)
            total += (*source)[p].size();
    });
    if (total >= UInt64(std::numeric_limits<SizeT>::max()))
        throwKelErrD("lookup: the result tile would hold too many characters or points");
    out.data_reserve(SizeT(total));
    forEachSource([&](SizeT k, const array_t* source, UInt32 p) {
        if (source)
            out[k] = (*source)[p];
        else
            out[k] = Undefined();
    });
}

} // namespace

JoinedValues::JoinedValues(void* data, std::size_t bytes, SizeT count, std::unique_ptr<LookupLocator> locator)
    : m_Data(data), m_Bytes(bytes), m_Count(count), m_Locator(std::move(locator)) {}

JoinedValues::~JoinedValues() {
    FreeLargeBuffer(m_Data, m_Bytes);
}

template <typename V>
std::unique_ptr<JoinedValues> JoinLookupValues(const AbstrDataObject& index, const AbstrDataObject& values,
                                               const LookupLocator& locator, SizeT nrIndexElements) {
    if constexpr (array_traits<V>::is_sequence || array_traits<V>::is_packed)
        return nullptr;
    else {
        if (locator.NrValuesTiles() < 2)
            return nullptr;
        std::unique_ptr<LookupLocator> joined = locator.MakeJoined();
        if (!joined)
            return nullptr;
        const SizeT count = joined->TileCount(0);
        const std::size_t bytes = std::size_t(count) * sizeof(V);
        if (bytes < c_MinJoinedBytes || bytes > c_MaxJoinedBytes || nrIndexElements < count ||
            !ReadsAtRandom<V>(index, *joined))
            return nullptr;
        // Every value is copied before any is read.
        void* data = TryAllocateLargeBuffer(bytes, true);
        if (!data)
            return nullptr;
        auto result = std::make_unique<JoinedValues>(data, bytes, count, std::move(joined));
        if (!CopyValueTiles(static_cast<V*>(data), static_cast<const DataArray<V>&>(values), locator))
            return nullptr;
        return result;
    }
}

template <typename V>
void LookupFillTile(AbstrDataObject& result, tile_id t, const AbstrDataObject& index, const AbstrDataObject& values,
                    const LookupLocator& locator, const JoinedValues* joined) {
    auto& typedResult = static_cast<DataArray<V>&>(result);
    const auto& typedValues = static_cast<const DataArray<V>&>(values);
    if constexpr (!array_traits<V>::is_sequence && !array_traits<V>::is_packed) {
        if (joined)
            return FillFixedFromSpan(typedResult, t, index, joined->Locator(), static_cast<const V*>(joined->Data()),
                                     joined->Count());
    }
    const std::vector<TileLock> locks = LockValueTiles(typedValues, locator.NrValuesTiles());
    if constexpr (array_traits<V>::is_sequence)
        FillSequences(typedResult, t, index, typedValues, locator);
    else if constexpr (array_traits<V>::is_packed)
        FillPacked(typedResult, t, index, typedValues, locator);
    else
        FillFixed(typedResult, t, index, typedValues, locator);
}

#define KEL_LOOKUP_FILL(V)                                                                                             \
    template std::unique_ptr<JoinedValues> JoinLookupValues<V>(const AbstrDataObject&, const AbstrDataObject&,         \
                                                               const LookupLocator&, SizeT);                           \
    template void LookupFillTile<V>(AbstrDataObject&, tile_id, const AbstrDataObject&, const AbstrDataObject&,         \
                                    const LookupLocator&, const JoinedValues*);
KEL_LOOKUP_FILL(UInt8)
KEL_LOOKUP_FILL(UInt16)
KEL_LOOKUP_FILL(UInt32)
KEL_LOOKUP_FILL(UInt64)
KEL_LOOKUP_FILL(Int8)
KEL_LOOKUP_FILL(Int16)
KEL_LOOKUP_FILL(Int32)
KEL_LOOKUP_FILL(Int64)
KEL_LOOKUP_FILL(Bool)
KEL_LOOKUP_FILL(UInt2)
KEL_LOOKUP_FILL(UInt4)
KEL_LOOKUP_FILL(Float32)
KEL_LOOKUP_FILL(Float64)
KEL_LOOKUP_FILL(SharedStr)
KEL_LOOKUP_FILL(SPoint)
KEL_LOOKUP_FILL(IPoint)
KEL_LOOKUP_FILL(WPoint)
KEL_LOOKUP_FILL(UPoint)
KEL_LOOKUP_FILL(DPoint)
KEL_LOOKUP_FILL(FPoint)
KEL_LOOKUP_FILL(FPolygon)
KEL_LOOKUP_FILL(DPolygon)
#undef KEL_LOOKUP_FILL

} // namespace kel
