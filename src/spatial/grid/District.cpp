// district(grid) numbers the districts of a grid of UInt32 or UInt8 classes: the 4-connected regions of equal
// defined values, in the row-major order of their first cells. The result is a new UInt32 unit with one element
// per district and its sub-item "Districts", each cell's district (undefined where the grid is).
// diversity(grid, radius, circle) gives each cell the number of distinct classes within a square (circle 0) or
// circular neighbourhood; it counts the defined values in [lower, upper) of the grid's values unit, or every
// defined value when that range is undefined.
// Both see each tile as a grid of its own and say so once: a district that crosses a tile boundary gets a number
// in each tile, numbers running on from tile to tile.
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "operators/element/OperArgs.h"
#include "spatial/grid/RegionAnalyzer.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kel {

namespace {

using grid::MatrixView;

CommonOperGroup& DistrictGroup() {
    static CommonOperGroup group("district");
    return group;
}
CommonOperGroup& DiversityGroup() {
    static CommonOperGroup group("diversity");
    return group;
}

ItemName DistrictsName() {
    static const ItemName name("Districts");
    return name;
}

/// The rows and columns of a tile; an extent that does not fit in a non-negative Int32 becomes -9999, which the
/// analyzer refuses.
std::pair<std::int32_t, std::int32_t> TileShape(const AbstrUnit* domain, tile_id t) {
    const IRect r = domain->GetTileSizeAsIRect(t);
    auto extent = [](std::int32_t lower, std::int32_t upper) {
        const std::int64_t d = std::int64_t(upper) - std::int64_t(lower);
        return d < 0 || d > std::numeric_limits<std::int32_t>::max() ? c_UndefinedNumber : std::int32_t(d);
    };
    return {extent(r.first.first, r.second.first), extent(r.first.second, r.second.second)};
}

/// Calls f(rows, cols, input cells, output cells) for every tile of the grid in order, both tiles locked, and
/// warns once that tiles are grids of their own.
template <typename T, typename R, typename F>
void ForEachGridTile(const AbstrUnit* domain, const DataArray<T>* cells, DataArray<R>* target, const char* operatorName,
                     F&& f) {
    for (tile_id t = 0, n = domain->GetNrTiles(); t < n; ++t) {
        if (t == 1)
            reportF(SeverityTypeID::ST_Warning,
                    "%s called with multiple tiles; tile boundaries aren't handled well yet", operatorName);
        TileLock in(cells, t);
        TileLock out(target, t);
        const auto [rows, cols] = TileShape(domain, t);
        const std::uint32_t size = grid::CheckedGridSize(rows, cols);
        const auto values = cells->GetDataRead(t);
        auto written = target->GetDataWrite(t);
        // The data of a grid whose one tile covers only part of its range reach past the tile's cells.
        if (values.size() < size || written.size() < size)
            throwErrorF(operatorName, "a tile's values do not match its range");
        f(rows, cols, std::span<const T>(values.data(), size), std::span<R>(written.data(), size));
    }
}

template <typename T>
class DistrictOperator final : public UnaryOperator {
public:
    DistrictOperator()
        : UnaryOperator(DistrictGroup(), Unit<UInt32>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        KEL_PRECONDITION(args.size() == 1);
        const AbstrDataItem* gridItem = ArgDataItem(args, 0);
        const AbstrUnit* domain = gridItem->GetAbstrDomainUnit();
        auto* unit = static_cast<Unit<UInt32>*>(Unit<UInt32>::GetStaticClass()->CreateResultUnit(result.GetOld()));
        result.SetNew(unit);
        AbstrDataItem* districts = CreateDataItem(unit, DistrictsName(), domain, unit, VC_Single);
        if (!mustCalc)
            return true;
        DataReadLock gridLock(gridItem, false);
        DataWriteLock districtsLock(districts, DwlType::CalcResult, nullptr, false);
        const auto* cells = static_cast<const DataArray<T>*>(gridItem->GetRefObj());
        auto* labels = static_cast<DataArray<UInt32>*>(districts->GetDataObj());
        std::uint32_t next = 0;
        ForEachGridTile(domain, cells, labels, "DistrictOperator",
                        [&](std::int32_t rows, std::int32_t cols, std::span<const T> in, std::span<UInt32> out) {
                            next = grid::LabelDistricts<T>(MatrixView<const T>{rows, cols, in.data()},
                                                           MatrixView<UInt32>{rows, cols, out.data()}, next);
                        });
        unit->SetRange(Range<UInt32>(0, next));
        districtsLock.Commit();
        return true;
    }
};

/// The class position of every cell of a tile: v - lower for the defined values in [lower, upper), every defined
/// value when that range is undefined. Positions far beyond the number of cells are renumbered densely, so the
/// count table follows the values that occur.
template <typename T>
std::uint32_t ClassPositions(std::span<const T> values, const Range<T>& range, std::vector<std::uint32_t>& classes) {
    // A range without a lower bound is undefined (a unit without a range holds the empty range, whose lower bound is
    // the undefined value). An upper bound of 255 for UInt8, a unit of 255 values, still ends a range: its lower
    // bound keeps out the values below it.
    const bool ranged = IsDefined(range.first);
    classes.resize(values.size());
    std::uint32_t top = 0;
    for (std::size_t i = 0; i != values.size(); ++i) {
        const T v = values[i];
        const bool counted = IsDefined(v) && (!ranged || (range.first <= v && v < range.second));
        classes[i] = counted ? std::uint32_t(v - (ranged ? range.first : T(0))) : grid::c_NotCounted;
        if (counted)
            top = std::max(top, classes[i] + 1);
    }
    if (top <= 2 * values.size() + 256)
        return top;
    std::vector<std::uint32_t> present;
    for (std::uint32_t k : classes)
        if (k != grid::c_NotCounted)
            present.push_back(k);
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    for (std::uint32_t& k : classes)
        if (k != grid::c_NotCounted)
            k = std::uint32_t(std::lower_bound(present.begin(), present.end(), k) - present.begin());
    return std::uint32_t(present.size());
}

/// The first value of a UInt16 parameter.
UInt16 FirstUInt16(const AbstrDataItem* item) {
    PreparedDataReadLock lock(item, true);
    const auto values = static_cast<const DataArray<UInt16>*>(item->GetRefObj())->GetDataRead(c_AllTiles);
    if (values.size() == 0)
        item->throwItemErrorF("a value was expected");
    return values[0];
}

template <typename T>
class DiversityOperator final : public TernaryOperator {
public:
    DiversityOperator()
        : TernaryOperator(DiversityGroup(), DataArray<T>::GetStaticClass(), DataArray<T>::GetStaticClass(),
                          DataArray<UInt16>::GetStaticClass(), DataArray<UInt16>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        CheckVoidDomainDataItem(ArgTreeItem(args, 1), 2);
        CheckVoidDomainDataItem(ArgTreeItem(args, 2), 3);
        const AbstrDataItem* gridItem = ArgDataItem(args, 0);
        const AbstrUnit* domain = gridItem->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, gridItem->GetAbstrValuesUnit(), VC_Single));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock gridLock(gridItem, false);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        const auto* cells = static_cast<const DataArray<T>*>(gridItem->GetRefObj());
        auto* target = static_cast<DataArray<T>*>(resultItem->GetDataObj());
        const Range<T> range = static_cast<const Unit<T>*>(gridItem->GetAbstrValuesUnit())->GetRange();
        const bool circle = FirstUInt16(ArgDataItem(args, 2)) != 0;
        const UInt16 radius = FirstUInt16(ArgDataItem(args, 1));
        std::vector<std::uint32_t> classes, counts;
        ForEachGridTile(domain, cells, target, "DiversityOperator",
                        [&](std::int32_t rows, std::int32_t cols, std::span<const T> in, std::span<T> out) {
                            const std::uint32_t nrClasses = ClassPositions<T>(in, range, classes);
                            counts.resize(in.size());
                            grid::Diversity(MatrixView<const std::uint32_t>{rows, cols, classes.data()}, nrClasses,
                                            radius, circle, counts);
                            std::transform(counts.begin(), counts.end(), out.begin(),
                                           [](std::uint32_t k) { return T(k); });
                        });
        resultLock.Commit();
        return true;
    }
};

const DistrictOperator<UInt32> s_DistrictUInt32;
const DistrictOperator<UInt8> s_DistrictUInt8;
const DiversityOperator<UInt32> s_DiversityUInt32;
const DiversityOperator<UInt8> s_DiversityUInt8;

} // namespace

} // namespace kel
