// Mandelbrot(grid, values, origin, step): for each cell (r, c) of the grid, the escape count of the complex number
// with real part origin.col + c * step.col and imaginary part origin.row + r * step.row. The iteration starts at
// z = c and stops when |z|^2 exceeds 4 (strictly), at most n times, n being the count of the values unit; a
// number that does not escape gets n itself. The grid must be untiled, and the values unit must have a count.
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

CommonOperGroup& MandelbrotGroup() {
    static CommonOperGroup group("Mandelbrot");
    return group;
}

UInt32 EscapeCount(Float64 x, Float64 y, UInt32 limit) {
    Float64 re = x, im = y;
    for (UInt32 i = 0; i < limit; ++i) {
        if (re * re + im * im > 4.0)
            return i;
        const Float64 next = re * re - im * im + x;
        im = 2 * re * im + y;
        re = next;
    }
    return limit;
}

DPoint FirstPoint(const AbstrDataItem* item) {
    PreparedDataReadLock lock(item, true);
    return static_cast<const DataArray<DPoint>*>(item->GetRefObj())->GetIndexedValue(0);
}

class MandelbrotOperator final : public Operator {
public:
    MandelbrotOperator()
        : Operator(MandelbrotGroup(), DataArray<UInt32>::GetStaticClass(), m_ArgClasses, 4),
          m_ArgClasses{Unit<SPoint>::GetStaticClass(), Unit<UInt32>::GetStaticClass(),
                       DataArray<DPoint>::GetStaticClass(), DataArray<DPoint>::GetStaticClass()} {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 2), 3);
        CheckVoidDomainDataItem(ArgTreeItem(args, 3), 4);
        const auto* grid = static_cast<const Unit<SPoint>*>(ArgUnit(args, 0));
        const AbstrUnit* values = ArgUnit(args, 1);
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(grid, values, VC_Single));
        if (!mustCalc)
            return true;
        // The data of a grid whose one tile covers only part of its range hold that tile's cells.
        const Range<SPoint> range = grid->GetRange(grid->IsTiled() && grid->GetNrTiles() == 1 ? 0 : c_AllTiles);
        // A range whose bounds are undefined has no count: taken as the limit, the undefined count would spend
        // four billion steps on each cell that does not escape and then store the undefined value there.
        const SizeT count = values->GetCount(true, c_AllTiles);
        if (count == c_UndefinedCount)
            RefuseArgument(values, 2, "Cardinality is undefined");
        const UInt32 limit = UInt32(count);
        const DPoint origin = FirstPoint(ArgDataItem(args, 2));
        const DPoint step = FirstPoint(ArgDataItem(args, 3));
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock lock(resultItem, DwlType::CalcResult);
        auto cells = static_cast<DataArray<UInt32>*>(resultItem->GetDataObj())->GetDataWrite(c_AllTiles);
        UInt32* next = cells.data();
        // The coordinates advance by addition, as the cells are walked row by row.
        Float64 y = origin.first + range.first.first * step.first;
        const Float64 x0 = origin.second + range.first.second * step.second;
        for (Int32 r = range.first.first; r < range.second.first; ++r, y += step.first) {
            Float64 x = x0;
            for (Int32 c = range.first.second; c < range.second.second; ++c, x += step.second)
                *next++ = EscapeCount(x, y, limit);
        }
        lock.Commit();
        return true;
    }

private:
    const Class* m_ArgClasses[4];
};

const MandelbrotOperator s_Mandelbrot;

} // namespace

} // namespace kel
