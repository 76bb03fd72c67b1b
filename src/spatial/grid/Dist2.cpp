// dist2(point, values): the grid of the point's values unit, each cell holding its squared distance in cells from
// the point, (p.row - r)^2 + (c - p.col)^2; a distance beyond what UInt32 holds is undefined rather than wrapped.
// Only the point's first element counts; an undefined point is the position (-9999, -9999). The grid must be
// untiled.
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <limits>

namespace kel {

namespace {

CommonOperGroup& Dist2Group() {
    static CommonOperGroup group("dist2");
    return group;
}

/// One row of squared distances, carried from column to column in 64 bits: (d + 1)^2 = d^2 + 2d + 1. Offsets of
/// 16-bit coordinates keep every value below 2^34.
void SquaredDistanceRow(Int64 rowPart, Int64 firstOffset, std::span<UInt32> row) {
    constexpr Int64 largest = Int64(std::numeric_limits<UInt32>::max());
    Int64 value = rowPart + firstOffset * firstOffset;
    Int64 d = firstOffset;
    for (UInt32& cell : row) {
        cell = value < largest ? UInt32(value) : value_traits<UInt32>::undefined();
        value += 2 * d + 1;
        ++d;
    }
}

class Dist2Operator final : public BinaryOperator {
public:
    Dist2Operator()
        : BinaryOperator(Dist2Group(), DataArray<UInt32>::GetStaticClass(), DataArray<SPoint>::GetStaticClass(),
                         Unit<UInt32>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 0), 1);
        const AbstrDataItem* pointItem = ArgDataItem(args, 0);
        const auto* grid = dynamic_cast<const Unit<SPoint>*>(pointItem->GetAbstrValuesUnit());
        if (!grid)
            pointItem->throwItemErrorF("the values unit of the point must be an SPoint grid");
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(grid, ArgUnit(args, 1), VC_Single));
        if (!mustCalc)
            return true;
        SPoint p;
        {
            PreparedDataReadLock lock(pointItem, true);
            p = static_cast<const DataArray<SPoint>*>(pointItem->GetRefObj())->GetIndexedValue(0);
        }
        // The data of a grid whose one tile covers only part of its range hold that tile's cells.
        const Range<SPoint> range = grid->GetRange(grid->IsTiled() && grid->GetNrTiles() == 1 ? 0 : c_AllTiles);
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(resultItem, DwlType::CalcResult);
        auto values = static_cast<DataArray<UInt32>*>(resultItem->GetDataObj())->GetDataWrite(c_AllTiles);
        const Int32 cols = std::max(0, Int32(range.second.second) - Int32(range.first.second));
        SizeT next = 0;
        for (Int32 r = range.first.first; r < range.second.first && cols; ++r) {
            const Int64 dr = Int64(p.first) - r;
            SquaredDistanceRow(dr * dr, Int64(range.first.second) - Int64(p.second),
                               std::span<UInt32>(values.data() + next, std::size_t(cols)));
            next += SizeT(cols);
        }
        lock.Commit();
        return true;
    }
};

const Dist2Operator s_Dist2;

} // namespace

} // namespace kel
