// raster_merge(index, values, raster0, raster1, ...) assembles one grid over the index grid's domain: a cell takes
// the value of raster k, where k is the cell's index value and raster k covers the cell; every other cell keeps
// the initial value of its type (undefined; 0 for Bool, UInt2 and UInt4). Rasters are placed by their cell
// coordinates alone, without projection, and may have other extents and tiles than the result. Raster k is the
// argument at position k + 2; messages count positions from 0.
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <tuple>
#include <vector>

namespace kel {

namespace {

// The group is a function-local static, so the first operator constructed creates it, whatever the
// order of static initialisation. The extra-args policy is what admits rasters beyond the two
// declared arguments.
CommonOperGroup& RasterMergeGroup() {
    static CommonOperGroup group("raster_merge", oper_policy::allow_extra_args);
    return group;
}

// Rectangles are half-open: second lies one past the last row and column. Columns 0 to 4 and 4 to
// 8 therefore share nothing, since 4 < 4 fails. An empty rectangle inside the other still passes,
// and the loops in MergeRasterTile then run zero times.
bool SharesCell(const IRect& a, const IRect& b) {
    return a.first.first < b.second.first && a.first.second < b.second.second && b.first.first < a.second.first &&
           b.first.second < a.second.second;
}

// Holds the part that needs no value types: argument checks, locking and the pairing of tiles.
// Typed cell access is left to the two virtuals, so this code is compiled once and not per type
// pair.
class AbstrRasterMergeOperator : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* index = ArgDataItem(args, 0);
        const AbstrUnit* domain = index->GetAbstrDomainUnit();
        const AbstrUnit* values = ArgUnit(args, 1);
        if (domain->GetNrDims() != 2)
            result.throwItemError("Raster domain expected");
        // The base constructor gets classes for index and values only, so the rasters are checked
        // here, also when only the result item is wanted.
        for (arg_index i = 2; i < args.size(); ++i) {
            const auto* raster = dynamic_cast<const AbstrDataItem*>(ArgTreeItem(args, i));
            if (!raster)
                result.throwItemErrorF("DataItem expected at arg %d", int(i));
            if (raster->GetAbstrDomainUnit()->GetNrDims() != 2)
                result.throwItemErrorF("Raster data expected at arg %d", int(i));
            // MergeRasterTile casts each raster to DataArray<V> without a check of its own, so it
            // relies on this match.
            values->UnifyValues(raster->GetAbstrValuesUnit(), UM_Throw);
        }
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, values, VC_Single));
        if (!mustCalc)
            return true;
        Calculate(static_cast<AbstrDataItem*>(result.GetOld()), index, args);
        return true;
    }

protected:
    AbstrRasterMergeOperator(const Class* resultClass, const Class* indexClass, const Class* valuesClass)
        : BinaryOperator(RasterMergeGroup(), resultClass, indexClass, valuesClass) {}

    virtual void InitResultTile(AbstrDataObject& result, tile_id t) const = 0;
    /// Copies raster tile s into result tile t where the index names raster k, over the rectangles' overlap.
    virtual void MergeRasterTile(AbstrDataObject& result, const AbstrDataObject& index, tile_id t, const IRect& R,
                                 std::uint32_t k, const AbstrDataObject& raster, tile_id s, const IRect& S) const = 0;

private:
    void Calculate(AbstrDataItem* resultItem, const AbstrDataItem* index, const ArgSeqType& args) const {
        DataReadLock indexLock(index, false);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        std::vector<DataReadLock> rasterLocks;
        // Room for every lock up front keeps emplace_back from reallocating and moving locks
        // already held.
        rasterLocks.reserve(args.size() - 2);
        for (arg_index i = 2; i < args.size(); ++i)
            rasterLocks.emplace_back(ArgDataItem(args, i), false);
        const AbstrUnit* domain = index->GetAbstrDomainUnit();
        AbstrDataObject* result = resultItem->GetDataObj();
        for (tile_id t = 0, n = domain->GetNrTiles(); t < n; ++t) {
            TileLock indexTile(index->GetRefObj(), t);
            TileLock resultTile(result, t);
            // Must come before the rasters: merging assigns only matching cells, so the others
            // keep what is written here.
            InitResultTile(*result, t);
            const IRect R = domain->GetTileSizeAsIRect(t);
            // A cell's index value equals at most one k, so no raster overwrites another's cells
            // and their order does not affect the result.
            for (arg_index i = 2; i < args.size(); ++i) {
                const AbstrDataItem* raster = ArgDataItem(args, i);
                const AbstrUnit* rasterDomain = raster->GetAbstrDomainUnit();
                const std::uint32_t k = std::uint32_t(i - 2);
                // UM_None makes a mismatch an answer instead of an error. For a shared domain,
                // raster tile t is taken to cover the same rectangle as result tile t, so one
                // merge replaces the search below.
                if (domain->UnifyDomain(rasterDomain, UM_None)) {
                    MergeLocked(*result, *index->GetRefObj(), t, R, k, *raster->GetRefObj(), t, R);
                    continue;
                }
                // With a different domain the tile numbers say nothing about each other, so every
                // raster tile is tested against R; several may each fill a part of it.
                for (tile_id s = 0, m = rasterDomain->GetNrTiles(); s < m; ++s) {
                    const IRect S = rasterDomain->GetTileSizeAsIRect(s);
                    if (SharesCell(R, S))
                        MergeLocked(*result, *index->GetRefObj(), t, R, k, *raster->GetRefObj(), s, S);
                }
            }
        }
        // Reached only after all tiles are merged; an exception on the way leaves the result
        // uncommitted.
        resultLock.Commit();
    }

    // Locks the raster tile for one merge only, while the index and result tiles stay locked by
    // the caller for the whole round over the rasters.
    void MergeLocked(AbstrDataObject& result, const AbstrDataObject& index, tile_id t, const IRect& R, std::uint32_t k,
                     const AbstrDataObject& raster, tile_id s, const IRect& S) const {
        TileLock rasterTile(&raster, s);
        MergeRasterTile(result, index, t, R, k, raster, s, S);
    }
};

// A packed 0 taken from a raster and a packed 0 left by initialisation look the same in the
// result.
template <typename V>
V InitialValue() {
    if constexpr (array_traits<V>::is_packed)
        return V(UInt8(0));
    else
        return UNDEFINED_VALUE<V>();
}

template <typename I, typename V>
class RasterMergeOperator final : public AbstrRasterMergeOperator {
public:
    RasterMergeOperator()
        : AbstrRasterMergeOperator(DataArray<V>::GetStaticClass(), DataArray<I>::GetStaticClass(),
                                   Unit<V>::GetStaticClass()) {}

private:
    void InitResultTile(AbstrDataObject& result, tile_id t) const override {
        auto out = static_cast<DataArray<V>&>(result).GetDataWrite(t);
        const V initial = InitialValue<V>();
        for (SizeT j = 0, n = SizeT(out.size()); j != n; ++j)
            out[j] = initial;
    }

    // Clips both tiles to their overlap and copies row by row. With R rows 10 to 14, columns 20 to
    // 30, and S rows 12 to 16, columns 25 to 33, the strides are 10 and 8 and the overlap is rows
    // 12 to 14, columns 25 to 30. Cell (12, 25) is result element 2 * 10 - 20 + 25 = 25 and raster
    // element 0 * 8 - 25 + 25 = 0.
    void MergeRasterTile(AbstrDataObject& result, const AbstrDataObject& index, tile_id t, const IRect& R,
                         std::uint32_t k, const AbstrDataObject& raster, tile_id s, const IRect& S) const override {
        const auto indices = static_cast<const DataArray<I>&>(index).GetDataRead(t);
        const auto source = static_cast<const DataArray<V>&>(raster).GetDataRead(s);
        auto out = static_cast<DataArray<V>&>(result).GetDataWrite(t);
        const Int32 rStride = R.second.second - R.first.second, sStride = S.second.second - S.first.second;
        const Int32 r0 = std::max(R.first.first, S.first.first), r1 = std::min(R.second.first, S.second.first);
        const Int32 c0 = std::max(R.first.second, S.first.second), c1 = std::min(R.second.second, S.second.second);
        for (Int32 r = r0; r < r1; ++r) {
            // The row offset already has the first column subtracted, so it can wrap below zero;
            // unsigned arithmetic is modular, and adding c brings it back into the tile. This
            // holds for negative coordinates too.
            const SizeT resultRow = SizeT(r - R.first.first) * SizeT(rStride) - SizeT(R.first.second);
            const SizeT rasterRow = SizeT(r - S.first.first) * SizeT(sStride) - SizeT(S.first.second);
            for (Int32 c = c0; c < c1; ++c)
                if (std::uint32_t(indices[resultRow + SizeT(c)]) == k)
                    out[resultRow + SizeT(c)] = V(source[rasterRow + SizeT(c)]);
        }
    }
};

// Declared without a body because it is used only inside decltype, to turn the type list into a
// tuple of operators.
template <typename I, typename... V>
std::tuple<RasterMergeOperator<I, V>...> MergeOperatorsOf(type_list<V...>);

using MergeValueTypes =
    type_list<Float64, Float32, UInt4, UInt2, Bool, Int64, Int32, Int16, Int8, UInt64, UInt32, UInt16, UInt8>;

// Each tuple holds one operator per value type: 13 types for two index types make 26 operators.
// Another value type needs only an entry in MergeValueTypes.
struct RasterMergeOperators {
    decltype(MergeOperatorsOf<UInt8>(MergeValueTypes{})) byIndex8;
    decltype(MergeOperatorsOf<UInt16>(MergeValueTypes{})) byIndex16;
};

const RasterMergeOperators s_RasterMergeOperators;

} // namespace

} // namespace kel
