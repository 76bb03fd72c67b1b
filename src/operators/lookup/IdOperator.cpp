// id(unit): every element of a domain its own value, as an attribute over the unit with the unit as values unit.
// An integer element gets its tile's first value plus its position in the tile, a grid cell its point (row-major
// within the tile's rectangle, whose width is taken unsigned), a packed element its position in the unit.
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <tuple>

namespace kel {

namespace {

CommonOperGroup& IdGroup() {
    static CommonOperGroup group("id");
    return group;
}

class AbstrIDOperator : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrUnit* unit = ArgUnit(args, 0);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(unit, unit, VC_Single));
        if (!mustCalc)
            return true;
        auto* item = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(item, DwlType::CalcResult, nullptr, false);
        AbstrDataObject* object = item->GetDataObj();
        parallel_tileloop(unit->GetNrTiles(), [&](tile_id t) {
            TileLock tile(object, t);
            CalcTile(*object, unit, t);
        });
        lock.Commit();
        return true;
    }

protected:
    AbstrIDOperator(const Class* resultClass, const Class* argClass)
        : UnaryOperator(IdGroup(), resultClass, argClass) {}
    virtual void CalcTile(AbstrDataObject& result, const AbstrUnit* unit, tile_id t) const = 0;
};

template <typename T>
class IDOperator final : public AbstrIDOperator {
public:
    IDOperator() : AbstrIDOperator(DataArray<T>::GetStaticClass(), Unit<T>::GetStaticClass()) {}

protected:
    void CalcTile(AbstrDataObject& result, const AbstrUnit* unit, tile_id t) const override {
        auto values = static_cast<DataArray<T>&>(result).GetDataWrite(t);
        const IndexPositions<T> positions = PositionsOf(static_cast<const Unit<T>&>(*unit), t);
        const SizeT n = SizeT(values.size());
        for (SizeT i = 0; i < n; ++i)
            values[i] = positions.Element(i);
    }
};

const std::tuple<IDOperator<UInt8>, IDOperator<UInt16>, IDOperator<UInt32>, IDOperator<Bool>, IDOperator<UInt2>,
                 IDOperator<UInt4>, IDOperator<SPoint>, IDOperator<WPoint>>
    s_IdOperators;

} // namespace

} // namespace kel
