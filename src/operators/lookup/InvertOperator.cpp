// invert(a): over a's values unit, the element of a's domain that points to each value (the last one, in the order
// of a's tiles and elements), undefined where none does. invertAll(a) adds the sub-item "Next" over a's domain:
// Next[e] is the element that pointed to the same value before e, undefined for the first, so that following Next
// from the result visits every element that points to a value, from the last to the first.
//
// Each value is located directly among the tiles of the result, as lookup locates an index; a value that is
// undefined or outside every tile writes nothing. Results and Next start undefined, also when the result's
// domain has no tiles. The argument's domain must be a UInt8, UInt16, UInt32, SPoint or WPoint unit.
//
// Every element of the result and of Next is written (first undefined, then the scatter), so their fresh storage
// is declared written whole: its pages are put in place when it is made, and a reused file is not cleared first.
#include "core/platform/Memory.h"
#include "core/values/WholeWriteScope.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/LookupKernels.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitProcessor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace kel {

namespace {

CommonOperGroup& InvertGroup() {
    static CommonOperGroup group("invert", oper_policy::dynamic_result_class);
    return group;
}
CommonOperGroup& InvertAllGroup() {
    static CommonOperGroup group("invertAll", oper_policy::dynamic_result_class);
    return group;
}

using InvertDomainTypes = type_list<UInt8, UInt16, UInt32, SPoint, WPoint>;

/// How many elements ahead the scatter asks for the line that it will write. Each store goes to a random place in a
/// result far larger than the caches; asking this far ahead keeps enough of those misses under way at once, while
/// the lines asked for stay in the cache until they are written.
constexpr SizeT c_ScatterAhead = 128;

/// The scatter through the locator, for any layout of the values' tiles and any index type; it depends on the
/// domain's type only.
struct InvertWork {
    const AbstrDataObject* arg = nullptr;
    const LookupLocator* locator = nullptr;
    AbstrDataObject* result = nullptr;
    AbstrDataObject* next = nullptr;

    template <typename D>
    void ThroughLocator(const Unit<D>* domain) const {
        static_assert(!IsInList<D>(Bits{}));
        auto& out = static_cast<DataArray<D>&>(*result);
        const UInt32 nr = locator->NrValuesTiles();
        std::vector<std::span<D>> views(nr);
        std::vector<D*> tiles(nr);
        std::vector<TileLock> locks;
        locks.reserve(nr);
        for (UInt32 d = 0; d < nr; ++d) {
            locks.emplace_back(result, d);
            views[d] = out.GetDataWrite(d);
            tiles[d] = views[d].data();
        }
        const SizeT firstTileSize = nr ? SizeT(views[0].size()) : 0;
        const bool single = locator->IsSingleTile();
        auto* nextArray = static_cast<DataArray<D>*>(next);
        if (!nextArray && single && ScatterInBands(domain, tiles[0], firstTileSize))
            return;
        for (const std::span<D> view : views)
            std::fill(view.begin(), view.end(), UNDEFINED_VALUE<D>());
        // Where no tile holds an element, it writes into the sink.
        D sink{};
        auto target = [&](const LocatedBlock& block, SizeT k) {
            const UInt32 offset = block.offsets[k];
            if (single)
                return offset < firstTileSize ? tiles[0] + offset : &sink;
            return block.slots[k] < nr ? tiles[block.slots[k]] + offset : &sink;
        };
        std::array<LocatedBlock, 2> blocks;
        for (tile_id i = 0, n = domain->GetNrTiles(); i < n; ++i) {
            TileLock argTile(arg, i);
            TileLock nextTile(next, i);
            const IndexPositions<D> elements = TilePositionsOf(*domain, i);
            const SizeT count = SizeT(domain->GetTileCount(i));
            D* links = nullptr;
            if (nextArray) {
                const std::span<D> view = nextArray->GetDataWrite(i);
                std::fill(view.begin(), view.end(), UNDEFINED_VALUE<D>());
                links = view.data();
            }
            auto locate = [&](LocatedBlock& block, SizeT first) {
                block.first = first;
                block.n = first < count ? std::min<SizeT>(c_LookupBlock, count - first) : 0;
                if (block.n)
                    locator->Locate(*arg, i, first, block.n, block.offsets.data(), block.slots.data());
            };
            // The next block is located before the current one is scattered, so that asking ahead for the targets
            // runs on across the bound of a block.
            locate(blocks[0], 0);
            for (unsigned c = 0; blocks[c].n; c ^= 1) {
                const LocatedBlock& current = blocks[c];
                const LocatedBlock& coming = blocks[c ^ 1];
                locate(blocks[c ^ 1], current.first + current.n);
                for (SizeT k = 0; k < current.n; ++k) {
                    const SizeT ahead = k + c_ScatterAhead;
                    if (ahead < current.n)
                        __builtin_prefetch(target(current, ahead), 1);
                    else if (ahead - current.n < coming.n)
                        __builtin_prefetch(target(coming, ahead - current.n), 1);
                    D* const to = target(current, k);
                    if (links && to != &sink)
                        links[current.first + k] = *to;
                    *to = elements.Element(UInt32(current.first + k));
                }
            }
        }
    }

    /// The fewest targets of a band worth a worker of its own.
    static constexpr UInt64 min_band_targets = UInt64(1) << 18;
    /// The most bands: enough for every worker, few enough to sort into within the cache.
    static constexpr UInt32 max_bands = 256;
    /// The elements of the argument that a worker sorts into bands at a time.
    static constexpr SizeT sort_block = SizeT(1) << 16;
    /// The blocks of the argument that are sorted before the bands are written.
    static constexpr SizeT stretch_blocks = 16;

    /// The workers that a result of one tile of `size` elements is scattered by in bands; fewer than two: none.
    static UInt64 BandWorkers(SizeT size) {
        return std::min<UInt64>(ParallelBodyCount(), UInt64(size) / min_band_targets);
    }

    /// Into a result of one tile, when threads run. The argument passes a stretch at a time, in its order: its
    /// blocks are located and sorted by band of targets at once, each block in the argument's order; then each
    /// band takes its elements from the blocks in their order. So the last element that names a target wins, as
    /// in one pass, and each band's writes stay near each other. The room for the sorted elements is one
    /// stretch's, used again for every stretch. False, having written nothing, where that does not pay.
    template <typename D>
    bool ScatterInBands(const Unit<D>* domain, D* result, SizeT size) const {
        const UInt64 workers = BandWorkers(size);
        if (workers < 2)
            return false;
        // Bands of a power of two targets: at most max_bands and at least as many as there are workers.
        auto bandCount = [size](unsigned shift) { return ((UInt64(size) - 1) >> shift) + 1; };
        unsigned shift = 0;
        while (bandCount(shift) > max_bands)
            ++shift;
        while (shift && bandCount(shift) < workers)
            --shift;
        const UInt32 bands = UInt32(bandCount(shift));
        parallel_tileloop(bands, [&](tile_id band) {
            const SizeT lower = SizeT(band) << shift;
            const SizeT upper = std::min<SizeT>(size, SizeT(UInt64(band + 1) << shift));
            std::fill(result + lower, result + upper, UNDEFINED_VALUE<D>());
        });
        struct Entry {
            UInt32 offset;
            UInt32 position; ///< in the argument's tile
        };
        std::vector<Entry> entries(sort_block * stretch_blocks);
        std::vector<UInt32> offsets(sort_block * stretch_blocks);
        std::vector<SizeT> starts(stretch_blocks * (bands + 1));
        for (tile_id i = 0, n = domain->GetNrTiles(); i < n; ++i) {
            TileLock argTile(arg, i);
            const IndexPositions<D> elements = TilePositionsOf(*domain, i);
            const SizeT count = SizeT(domain->GetTileCount(i));
            for (SizeT stretch = 0; stretch < count; stretch += sort_block * stretch_blocks) {
                const SizeT nrBlocks = std::min<SizeT>(stretch_blocks, (count - stretch - 1) / sort_block + 1);
                parallel_tileloop(tile_id(nrBlocks), [&](tile_id b) {
                    const SizeT first = stretch + b * sort_block;
                    const SizeT m = std::min<SizeT>(sort_block, count - first);
                    UInt32* const located = offsets.data() + b * sort_block;
                    std::array<UInt32, c_LookupBlock> slots;
                    for (SizeT k = 0; k < m; k += c_LookupBlock)
                        locator->Locate(*arg, i, first + k, std::min<SizeT>(c_LookupBlock, m - k), located + k,
                                        slots.data());
                    SizeT* const bandStarts = starts.data() + b * (bands + 1);
                    std::fill(bandStarts, bandStarts + bands + 1, SizeT(0));
                    for (SizeT k = 0; k < m; ++k)
                        if (located[k] < size)
                            ++bandStarts[(located[k] >> shift) + 1];
                    for (UInt32 band = 0; band < bands; ++band)
                        bandStarts[band + 1] += bandStarts[band];
                    std::vector<SizeT> places(bandStarts, bandStarts + bands);
                    Entry* const sorted = entries.data() + b * sort_block;
                    for (SizeT k = 0; k < m; ++k)
                        if (located[k] < size)
                            sorted[places[located[k] >> shift]++] = Entry{located[k], UInt32(first + k)};
                });
                parallel_tileloop(bands, [&](tile_id band) {
                    for (SizeT b = 0; b < nrBlocks; ++b) {
                        const SizeT* const bandStarts = starts.data() + b * (bands + 1);
                        const Entry* const sorted = entries.data() + b * sort_block;
                        for (SizeT e = bandStarts[band], end = bandStarts[band + 1]; e < end; ++e)
                            result[sorted[e].offset] = elements.Element(sorted[e].position);
                    }
                });
            }
        }
        return true;
    }
};

/// Element k of an argument tile of `count` elements names result[positions(values[k])], where that lies below
/// `size`; a later element overwrites an earlier one. With links, links[k] takes what the target held before.
template <typename T, typename D, bool Linked>
void ScatterTile(const T* values, SizeT count, IndexPositions<T> positions, IndexPositions<D> elements, D* result,
                 UInt32 size, D* links) {
    auto store = [&](SizeT k) {
        const UInt32 p = positions(values[k]);
        if (p >= size)
            return; // c_NoPosition, for undefined values and those outside the result, lies past every size
        if constexpr (Linked)
            links[k] = result[p];
        result[p] = elements.Element(UInt32(k));
    };
    SizeT k = 0;
    for (; k + c_ScatterAhead < count; ++k) {
        const UInt32 ahead = positions(values[k + c_ScatterAhead]);
        __builtin_prefetch(result + (ahead < size ? ahead : 0), 1);
        store(k);
    }
    for (; k < count; ++k)
        store(k);
}

/// The values of the argument are located as the scatter goes, where the result has one tile: the position in it
/// is the values' offset in the unit's range, as the locator of one tile gives it. Packed argument values take the
/// locator's path.
template <typename T>
struct InvertDispatcher : UnitProcessor {
    InvertWork work;
    const Unit<T>* values = nullptr;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        if constexpr (!IsInList<T>(Bits{})) {
            if (work.locator->IsSingleTile())
                return IntoOneTile(domain);
        }
        work.ThroughLocator(domain);
    }

private:
    template <typename D>
    void IntoOneTile(const Unit<D>* domain) const {
        TileLock resultTile(work.result, 0);
        const std::span<D> out = static_cast<DataArray<D>&>(*work.result).GetDataWrite(0);
        D* const result = out.data();
        const UInt32 size = UInt32(out.size());
        if (!work.next && work.ScatterInBands(domain, result, size))
            return;
        std::fill(out.begin(), out.end(), UNDEFINED_VALUE<D>());
        const IndexPositions<T> positions = DataPositionsOf(*values);
        const auto& arg = static_cast<const DataArray<T>&>(*work.arg);
        auto* const nextArray = static_cast<DataArray<D>*>(work.next);
        for (tile_id i = 0, n = domain->GetNrTiles(); i < n; ++i) {
            TileLock argTile(work.arg, i);
            TileLock nextTile(work.next, i);
            const T* const data = arg.GetDataRead(i).data();
            const IndexPositions<D> elements = TilePositionsOf(*domain, i);
            const SizeT count = SizeT(domain->GetTileCount(i));
            if (!nextArray) {
                ScatterTile<T, D, false>(data, count, positions, elements, result, size, nullptr);
                continue;
            }
            const std::span<D> links = nextArray->GetDataWrite(i);
            std::fill(links.begin(), links.end(), UNDEFINED_VALUE<D>());
            ScatterTile<T, D, true>(data, count, positions, elements, result, size, links.data());
        }
    }
};

class AbstrInvertOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        const AbstrUnit* domain = arg->GetAbstrDomainUnit();
        const AbstrUnit* values = arg->GetAbstrValuesUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(values, domain, VC_Single));
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        AbstrDataItem* next = nullptr;
        if (m_All) {
            static const ItemName s_Next("Next");
            next = CreateDataItem(resultItem, s_Next, domain, domain, VC_Single);
        }
        if (!mustCalc)
            return true;
        DataReadLock readLock(arg, false);
        // A result that the workers fill in bands side by side has its pages faulted in by them, in parallel; put in
        // place when it is made, they would come one by one.
        const bool inBands =
            !next && values->GetNrTiles() == 1 && InvertWork::BandWorkers(values->GetCount(false)) >= 2;
        std::optional<DataWriteLock> resultLock, nextLock;
        {
            const WholeWriteScope wholeWrite(!inBands);
            resultLock.emplace(resultItem, DwlType::CalcResult, nullptr, false);
            if (next)
                nextLock.emplace(next, DwlType::CalcResult, nullptr, false);
        }
        Calculate(*domain, *values,
                  InvertWork{arg->GetRefObj(), nullptr, resultItem->GetDataObj(), next ? next->GetDataObj() : nullptr});
        if (nextLock)
            nextLock->Commit();
        resultLock->Commit();
        return true;
    }

protected:
    AbstrInvertOperator(const Class* argClass, bool all)
        : UnaryOperator(all ? InvertAllGroup() : InvertGroup(), AbstrDataItem::GetStaticClass(), argClass), m_All(all) {
    }
    /// Scatters the argument, whose values lie in `values`, into the result (and Next) that `work` names.
    virtual void Calculate(const AbstrUnit& domain, const AbstrUnit& values, InvertWork work) const = 0;

private:
    bool m_All;
};

template <typename T, bool All>
class InvertOperator final : public AbstrInvertOperator {
public:
    InvertOperator() : AbstrInvertOperator(DataArray<T>::GetStaticClass(), All) {}

protected:
    void Calculate(const AbstrUnit& domain, const AbstrUnit& values, InvertWork work) const override {
        const auto& typedValues = static_cast<const Unit<T>&>(values);
        const std::unique_ptr<LookupLocator> locator = MakeLookupLocator<T>(typedValues);
        VisitorChain<InvertDispatcher<T>, InvertDomainTypes> dispatcher;
        dispatcher.work = work;
        dispatcher.work.locator = locator.get();
        dispatcher.values = &typedValues;
        domain.AcceptUnitProcessor(dispatcher);
    }
};

template <typename... Ts>
using InvertOperators = std::tuple<InvertOperator<Ts, false>..., InvertOperator<Ts, true>...>;

const InvertOperators<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint> s_InvertOperators;

} // namespace

} // namespace kel
