/*
 * Settles one domain for the data arguments, makes the result item over it if none exists yet, and
 * on request fills that item tile by tile. The flags set while the domain is chosen travel on to
 * the calculation, where they help decide which tile of each argument is read.
 */
#include "operators/cast/ConvertFrame.h"

#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <array>

namespace kel {

namespace {

constexpr std::size_t max_data_args = 3;

const AbstrUnit* ChooseDomain(std::span<const AbstrDataItem* const> data, ElementArgFlags& flags) {
    const AbstrUnit* domain = nullptr;
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        const AbstrUnit* argDomain = data[i]->GetAbstrDomainUnit();
        if (IsVoidUnit(argDomain)) {
            // Bit i marks argument i as one value: for data over (void, A, B), argument 0 is
            // flagged, A becomes the domain and B is unified with it.
            flags |= OneValueFlag(i);
            continue;
        }
        if (!domain)
            domain = argDomain;
        else
            domain->UnifyDomain(argDomain, UM_Throw);
    }
    return domain ? domain : data.back()->GetAbstrDomainUnit();
}

void CalcResult(const ElementCalc& calc, AbstrDataItem* resultItem, const AbstrUnit* domain,
                std::span<const AbstrDataItem* const> data, ElementArgFlags flags) {
    const std::uint32_t n = std::uint32_t(data.size());
    // Declared before the write lock, so released after it.
    std::array<DataReadLock, max_data_args> readLocks;
    std::array<const AbstrDataObject*, max_data_args> objects{};
    for (std::uint32_t i = 0; i < n; ++i) {
        readLocks[i] = DataReadLock(data[i], false);
        objects[i] = data[i]->GetRefObj();
    }
    DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, false);
    AbstrDataObject* resultObject = resultItem->GetDataObj();
    const std::span<const AbstrDataObject* const> args(objects.data(), n);
    parallel_tileloop(domain->GetNrTiles(), [&](tile_id t) {
        // These locks are local to one tile, so they are gone before the commit.
        std::array<TileLock, max_data_args> argTiles;
        for (std::uint32_t i = 0; i < n; ++i)
            argTiles[i] = TileLock(args[i], ArgTile(flags, i, t));
        TileLock resultTile(resultObject, t);
        calc.CalcTile(*resultObject, args, flags, t);
    });
    writeLock.Commit();
}

} // namespace

bool CreateElementResultWithUnit(const ElementCalc& calc, TreeItemDualRef& result,
                                 std::span<const AbstrDataItem* const> data, const AbstrUnit* valuesUnit,
                                 ValueComposition composition, bool mustCalc) {
    // The upper bound keeps the fixed arrays of CalcResult in range; ChooseDomain needs at least
    // one item for data.back().
    KEL_PRECONDITION(!data.empty() && data.size() <= max_data_args);
    ElementArgFlags flags = 0;
    const AbstrUnit* domain = ChooseDomain(data, flags);
    // An item that is already there is kept, and a calculation then fills it.
    if (!result.GetOld())
        result.SetNew(CreateCacheDataItem(domain, valuesUnit, composition));
    if (mustCalc)
        CalcResult(calc, static_cast<AbstrDataItem*>(result.GetOld()), domain, data, flags);
    return true;
}

} // namespace kel
