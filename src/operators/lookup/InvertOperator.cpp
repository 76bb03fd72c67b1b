// invert(a): over a's values unit, the element of a's domain that points to each value (the last one, in the order
// of a's tiles and elements), undefined where none does. invertAll(a) adds the sub-item "Next" over a's domain:
// Next[e] is the element that pointed to the same value before e, undefined for the first, so that following Next
// from the result visits every element that points to a value, from the last to the first.
//
// Each value is located directly among the tiles of the result, as lookup locates an index; a value that is
// undefined or outside every tile writes nothing. Results and Next start undefined, also when the result's
// domain has no tiles. The argument's domain must be a UInt8, UInt16, UInt32, SPoint or WPoint unit.
#include "core/platform/Memory.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/LookupKernels.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/UnitProcessor.h"

#include <array>
#include <optional>
#include <tuple>
#include <utility>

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

struct InvertDispatcher : UnitProcessor {
    const AbstrDataObject* arg = nullptr;
    const LookupLocator* locator = nullptr;
    AbstrDataObject* result = nullptr;
    AbstrDataObject* next = nullptr;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        static_assert(!IsInList<D>(Bits{}));
        auto& out = static_cast<DataArray<D>&>(*result);
        const UInt32 nr = locator->NrValuesTiles();
        std::vector<D*> tiles(nr);
        std::vector<TileLock> locks;
        locks.reserve(nr);
        SizeT firstTileSize = 0;
        for (UInt32 d = 0; d < nr; ++d) {
            locks.emplace_back(result, d);
            const std::span<D> view = out.GetDataWrite(d);
            std::fill(view.begin(), view.end(), UNDEFINED_VALUE<D>());
            tiles[d] = view.data();
            if (d == 0)
                firstTileSize = SizeT(view.size());
        }
        D sink{};
        const bool single = locator->IsSingleTile();
        auto* nextArray = static_cast<DataArray<D>*>(next);
        if (!nextArray && single && ScatterInBands(domain, tiles[0], firstTileSize))
            return;
        std::array<UInt32, c_LookupBlock> offsets, slots;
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
            for (SizeT first = 0; first < count; first += c_LookupBlock) {
                const SizeT m = std::min<SizeT>(c_LookupBlock, count - first);
                locator->Locate(*arg, i, first, m, offsets.data(), slots.data());
                for (SizeT k = 0; k < m; ++k) {
                    D* target = &sink;
                    if (single)
                        target = offsets[k] < firstTileSize ? tiles[0] + offsets[k] : &sink;
                    else if (slots[k] < nr)
                        target = tiles[slots[k]] + offsets[k];
                    if (links && target != &sink)
                        links[first + k] = *target;
                    *target = elements.Element(first + k);
                }
            }
        }
    }

private:
    /// The elements located in one block on a worker.
    static constexpr SizeT scatter_block = SizeT(1) << 16;
    /// The fewest targets of a band worth a worker of its own.
    static constexpr UInt64 min_band_targets = UInt64(1) << 18;
    /// The most bytes that the located elements may take on their way to their bands; no more than a quarter of
    /// what the process may still take either, so that a result larger than memory is written as before.
    static constexpr UInt64 max_band_bytes = UInt64(1) << 31;

    /// Into a result of one tile, when threads run: the argument is located in blocks at once, and its elements
    /// are sorted by band of targets, block by block in the argument's order; then each band writes its elements
    /// in that order, so that the last element that names a target wins, and each band's writes stay near each
    /// other in memory. False, having written nothing, where that does not pay.
    template <typename D>
    bool ScatterInBands(const Unit<D>* domain, D* result, SizeT size) const {
        struct Entry {
            UInt32 offset;
            D element;
        };
        const UInt64 elementCount = domain->GetCount();
        const UInt64 workers = std::min<UInt64>(ParallelBodyCount(), UInt64(size) / min_band_targets);
        const UInt64 entryBytes = elementCount * sizeof(Entry);
        if (workers < 2 || entryBytes > max_band_bytes || entryBytes > GetUsableMemorySize() / 4)
            return false;
        // Bands of a power of two targets, as many as there are workers or somewhat fewer.
        unsigned shift = 0;
        while ((UInt64(size) >> shift) >= workers)
            ++shift;
        const UInt32 bands = UInt32(((UInt64(size) - 1) >> shift) + 1);
        struct Block {
            tile_id t;
            SizeT first, count;
        };
        std::vector<Block> blocks;
        for (tile_id i = 0, n = domain->GetNrTiles(); i < n; ++i)
            for (SizeT first = 0, count = SizeT(domain->GetTileCount(i)); first < count; first += scatter_block)
                blocks.push_back(Block{i, first, std::min(scatter_block, count - first)});
        auto bandOf = [shift](UInt32 offset) { return offset >> shift; };
        // Calls f(offset, element) for each element of block b that names a target.
        auto forEachTarget = [&](const Block& block, auto&& f) {
            TileLock argTile(arg, block.t);
            const IndexPositions<D> elements = TilePositionsOf(*domain, block.t);
            std::array<UInt32, c_LookupBlock> offsets, slots;
            for (SizeT first = block.first, end = block.first + block.count; first < end; first += c_LookupBlock) {
                const SizeT m = std::min<SizeT>(c_LookupBlock, end - first);
                locator->Locate(*arg, block.t, first, m, offsets.data(), slots.data());
                for (SizeT k = 0; k < m; ++k)
                    if (offsets[k] < size)
                        f(offsets[k], elements.Element(UInt32(first + k)));
            }
        };
        // Per block the number of its elements in each band, then where they go: band by band, block by block.
        std::vector<SizeT> places(blocks.size() * bands, 0);
        parallel_tileloop(tile_id(blocks.size()), [&](tile_id b) {
            SizeT* counts = places.data() + std::size_t(b) * bands;
            forEachTarget(blocks[b], [&](UInt32 offset, D) { ++counts[bandOf(offset)]; });
        });
        std::vector<SizeT> bandStarts(bands + 1, 0);
        SizeT at = 0;
        for (UInt32 band = 0; band < bands; ++band) {
            bandStarts[band] = at;
            for (std::size_t b = 0; b < blocks.size(); ++b)
                at += std::exchange(places[b * bands + band], at);
        }
        bandStarts[bands] = at;
        std::vector<Entry> entries(at);
        parallel_tileloop(tile_id(blocks.size()), [&](tile_id b) {
            SizeT* next = places.data() + std::size_t(b) * bands;
            forEachTarget(blocks[b], [&](UInt32 offset, D element) {
                entries[next[bandOf(offset)]++] = Entry{offset, element};
            });
        });
        parallel_tileloop(bands, [&](tile_id band) {
            for (SizeT i = bandStarts[band], end = bandStarts[band + 1]; i < end; ++i)
                result[entries[i].offset] = entries[i].element;
        });
        return true;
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
            static const TokenID s_Next("Next");
            next = CreateDataItem(resultItem, s_Next, domain, domain, VC_Single);
        }
        if (!mustCalc)
            return true;
        DataReadLock readLock(arg, false);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        std::optional<DataWriteLock> nextLock;
        if (next)
            nextLock.emplace(next, DwlType::CalcResult, nullptr, false);
        const std::unique_ptr<LookupLocator> locator = MakeLocator(*values);
        VisitorChain<InvertDispatcher, InvertDomainTypes> dispatcher;
        dispatcher.arg = arg->GetRefObj();
        dispatcher.locator = locator.get();
        dispatcher.result = resultItem->GetDataObj();
        dispatcher.next = next ? next->GetDataObj() : nullptr;
        domain->AcceptUnitProcessor(dispatcher);
        if (nextLock)
            nextLock->Commit();
        resultLock.Commit();
        return true;
    }

protected:
    AbstrInvertOperator(const Class* argClass, bool all)
        : UnaryOperator(all ? InvertAllGroup() : InvertGroup(), AbstrDataObject::GetStaticClass(), argClass),
          m_All(all) {}
    /// Locates the argument's values among the tiles of its values unit.
    virtual std::unique_ptr<LookupLocator> MakeLocator(const AbstrUnit& values) const = 0;

private:
    bool m_All;
};

template <typename T, bool All>
class InvertOperator final : public AbstrInvertOperator {
public:
    InvertOperator() : AbstrInvertOperator(DataArray<T>::GetStaticClass(), All) {}

protected:
    std::unique_ptr<LookupLocator> MakeLocator(const AbstrUnit& values) const override {
        return MakeLookupLocator<T>(static_cast<const Unit<T>&>(values));
    }
};

template <typename... Ts>
using InvertOperators = std::tuple<InvertOperator<Ts, false>..., InvertOperator<Ts, true>...>;

const InvertOperators<UInt8, UInt16, UInt32, Bool, UInt2, UInt4, SPoint, WPoint> s_InvertOperators;

} // namespace

} // namespace kel
