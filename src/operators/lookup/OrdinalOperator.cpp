// ordinal(a): the zero-based position of each value of a within the range of its values unit, as UInt32 over a's
// domain: the distance from the lower bound for numbers, the row-major position for grid points, the value itself
// for packed values. A value outside the range, or undefined, gives the undefined UInt32.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/UnitClass.h"

#include <tuple>

namespace kel {

namespace {

CommonOperGroup& OrdinalGroup() {
    static CommonOperGroup group("ordinal");
    return group;
}

template <typename T>
class OrdinalOperator final : public UnaryOperator {
public:
    OrdinalOperator()
        : UnaryOperator(OrdinalGroup(), DataArray<UInt32>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* arg = ArgDataItem(args, 0);
        const AbstrUnit* domain = arg->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, Unit<UInt32>::GetStaticClass()->CreateDefault(), VC_Single));
        if (!mustCalc)
            return true;
        const auto& valuesUnit = static_cast<const Unit<T>&>(*arg->GetAbstrValuesUnit());
        const IndexPositions<T> positions = PositionsOf(valuesUnit);
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock readLock(arg, false);
        DataWriteLock writeLock(resultItem, DwlType::CalcResult, nullptr, false);
        const auto* values = static_cast<const DataArray<T>*>(arg->GetRefObj());
        auto* ordinals = static_cast<DataArray<UInt32>*>(resultItem->GetDataObj());
        parallel_tileloop(domain->GetNrTiles(), [&](tile_id t) {
            TileLock valuesTile(values, t);
            TileLock resultTile(ordinals, t);
            const auto in = values->GetDataRead(t);
            const std::span<UInt32> out = ordinals->GetDataWrite(t);
            for (SizeT i = 0; i < SizeT(out.size()); ++i)
                out[i] = positions(T(in[i]));
        });
        writeLock.Commit();
        return true;
    }
};

const std::tuple<OrdinalOperator<UInt8>, OrdinalOperator<UInt16>, OrdinalOperator<UInt32>, OrdinalOperator<Bool>,
                 OrdinalOperator<UInt2>, OrdinalOperator<UInt4>, OrdinalOperator<SPoint>, OrdinalOperator<WPoint>>
    s_OrdinalOperators;

} // namespace

} // namespace kel
