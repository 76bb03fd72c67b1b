#include "operators/element/ElementFrame.h"

#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/sequences/ParallelTileLoop.h"

#include <array>
#include <vector>

namespace kel {

namespace {

constexpr std::size_t max_element_args = 3;

/// The domain of the first argument that is not one value, the others' unified with it (a failure raises); the
/// last argument's when all are one value. Marks the one values in the flags.
const AbstrUnit* ChooseDomain(const ArgSeqType& args, ElementArgFlags& flags) {
    const AbstrUnit* domain = nullptr;
    for (std::uint32_t i = 0; i < args.size(); ++i) {
        const AbstrUnit* argDomain = ArgDataItem(args, i)->GetAbstrDomainUnit();
        if (IsVoidUnit(argDomain)) {
            flags |= OneValueFlag(i);
            continue;
        }
        if (!domain)
            domain = argDomain;
        else
            domain->UnifyDomain(argDomain, UM_Throw);
    }
    return domain ? domain : ArgDataItem(args, args.size() - 1)->GetAbstrDomainUnit();
}

/// Fills the result's tiles under the locks: the arguments read, the result written, each tile under its own locks.
/// The kernels test every operand, so the arguments' check modes are not asked: that would cost a pass over fresh
/// data to find what the loop finds anyway.
void CalcElementResult(const ElementCalc& calc, AbstrDataItem* resultItem, const AbstrUnit* domain,
                       const ArgSeqType& args, ElementArgFlags flags) {
    const std::uint32_t n = std::uint32_t(args.size());
    std::array<DataReadLock, max_element_args> readLocks;
    std::array<const AbstrDataObject*, max_element_args> argObjects{};
    for (std::uint32_t i = 0; i < n; ++i) {
        const AbstrDataItem* arg = ArgDataItem(args, i);
        readLocks[i] = DataReadLock(arg, false);
        argObjects[i] = arg->GetRefObj();
    }
    DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, false);
    AbstrDataObject* resultObject = resultItem->GetDataObj();
    const std::span<const AbstrDataObject* const> objects(argObjects.data(), n);
    parallel_tileloop(domain->GetNrTiles(), [&](tile_id t) {
        std::array<TileLock, max_element_args> argTiles;
        for (std::uint32_t i = 0; i < n; ++i)
            argTiles[i] = TileLock(objects[i], ArgTile(flags, i, t));
        TileLock resultTile(resultObject, t);
        calc.CalcTile(*resultObject, objects, flags, t);
    });
    writeLock.Commit();
    // Declared after them, the write lock is released before the read locks, and those in reverse order.
}

} // namespace

bool CreateElementResult(const Operator& oper, const ElementCalc& calc, TreeItemDualRef& result, const ArgSeqType& args,
                         bool mustCalc) {
    KEL_PRECONDITION(args.size() == oper.GetNrArguments() && args.size() <= max_element_args);
    ElementArgFlags flags = 0;
    const AbstrUnit* domain = ChooseDomain(args, flags);
    if (!result.GetOld()) {
        UnitRefPtr valuesUnit = calc.CreateValuesUnit(oper.GetGroup(), args);
        result.SetNew(CreateCacheDataItem(domain, valuesUnit.get(), calc.GetResultComposition()));
    }
    if (mustCalc)
        CalcElementResult(calc, static_cast<AbstrDataItem*>(result.GetOld()), domain, args, flags);
    return true;
}

} // namespace kel
