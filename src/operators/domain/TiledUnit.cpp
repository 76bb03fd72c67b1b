// TiledUnit(size) and TiledUnit(first, second): a copy of a unit with the same range, metric and projection whose
// range is cut into tiles, either laid out from a maximum tile size or given per tile by its two corner values.
#include "operators/element/OperArgs.h"
#include "operators/element/OperatorsOver.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <algorithm>

namespace kel {

namespace {

CommonOperGroup& TiledUnitGroup() {
    static CommonOperGroup group("TiledUnit");
    return group;
}

const Unit<Void>* VoidUnit() {
    return static_cast<const Unit<Void>*>(Unit<Void>::GetStaticClass()->CreateDefault());
}

[[noreturn]] void throwNonPositiveTileSize(const TreeItem* size) {
    RefuseArgument(size, 1, "TiledUnit: the maximum tile size must be positive in every dimension");
}

/// The tile of a pair of corner values, its corners ordered.
template <typename T>
Range<T> CornerTile(const T& a, const T& b) {
    if constexpr (IsInList<T>(Points{}))
        return SpannedRect(a, b);
    else
        return OrderedRange(a, b);
}

template <typename T>
void InstallTiles(Unit<T>* unit, std::vector<Range<T>> tiles) {
    unit->SetTiles(tiles.empty() ? nullptr : std::make_unique<TileRangeList<T>>(std::move(tiles)));
}

/// Grid tiles are rounded up to whole multiples of these rows and columns, and one-dimensional tiles to whole
/// multiples of the granule, unless that exceeds the maximum tile size.
constexpr Int64 c_TileRowGranule = 4;
constexpr Int64 c_TileColumnGranule = 256;
constexpr UInt64 c_TileGranule = 1024;

/// The least multiple of `granule` that is not below x, for x >= 0.
constexpr Int64 RoundUp(Int64 x, Int64 granule) {
    return (x + granule - 1) / granule * granule;
}

/// The layout of a grid's tiles from a maximum tile size, row of tiles by row of tiles: the counts per dimension
/// from the maximum, then even sizes rounded up to the row and column granules but never above the maximum, the
/// last row and column of tiles cut at the range. Computed in 64 bits, so that no extent or sum wraps.
template <typename P>
std::vector<Range<P>> GridTilesFromSize(const P& maxSize, const Range<P>& range) {
    using C = typename P::field_type;
    const Int64 a0 = range.first.first, a1 = range.first.second;
    const Int64 b0 = range.second.first, b1 = range.second.second;
    const Int64 h = b0 - a0;
    const Int64 w = b1 - a1;
    if (h <= 0 || w <= 0)
        return {};
    const Int64 t0 = std::min<Int64>(maxSize.first, h);
    const Int64 t1 = std::min<Int64>(maxSize.second, w);
    const Int64 k1 = (w + t1 - 1) / t1;
    const Int64 k0 = (h + t0 - 1) / t0;
    const Int64 e1 = (w + k1 - 1) / k1;
    const Int64 e0 = (h + k0 - 1) / k0;
    const Int64 s0 = std::min<Int64>(t0, RoundUp(e0, c_TileRowGranule));
    const Int64 s1 = std::min<Int64>(t1, RoundUp(e1, c_TileColumnGranule));
    const Int64 count = k0 * k1;
    if (count <= 1)
        return {};
    CheckNrTiles(UInt64(count));
    std::vector<Range<P>> tiles;
    tiles.reserve(SizeT(count));
    for (Int64 i0 = 0; i0 != k0; ++i0)
        for (Int64 i1 = 0; i1 != k1; ++i1) {
            const Int64 r = a0 + i0 * s0;
            const Int64 c = a1 + i1 * s1;
            tiles.emplace_back(P(C(r), C(c)), P(C(std::min(r + s0, b0)), C(std::min(c + s1, b1))));
        }
    return tiles;
}

class AbstrTiledUnitOper : public BinaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* first = ArgDataItem(args, 0);
        const AbstrDataItem* second = ArgDataItem(args, 1);
        first->GetAbstrDomainUnit()->UnifyDomain(second->GetAbstrDomainUnit(), UM_Throw);
        first->GetAbstrValuesUnit()->UnifyDomain(second->GetAbstrValuesUnit(), UM_Throw);
        AbstrUnit* unit = static_cast<const UnitClass*>(GetResultClass())->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        unit->DuplFrom(first->GetAbstrValuesUnit());
        if (!mustCalc)
            return true;
        DataReadLock firstLock(first, true);
        DataReadLock secondLock(second, true);
        MakeTiling(unit, first, second);
        return true;
    }

protected:
    AbstrTiledUnitOper(const Class* resultClass, const Class* argClass)
        : BinaryOperator(TiledUnitGroup(), resultClass, argClass, argClass) {}
    virtual void MakeTiling(AbstrUnit* result, const AbstrDataItem* first, const AbstrDataItem* second) const = 0;
};

template <typename T>
class TiledUnitOper final : public AbstrTiledUnitOper {
public:
    TiledUnitOper() : AbstrTiledUnitOper(Unit<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

protected:
    void MakeTiling(AbstrUnit* result, const AbstrDataItem* first, const AbstrDataItem* second) const override {
        auto* unit = static_cast<Unit<T>*>(result);
        const auto a = static_cast<const DataArray<T>*>(first->GetRefObj())->GetDataRead(c_AllTiles);
        const auto b = static_cast<const DataArray<T>*>(second->GetRefObj())->GetDataRead(c_AllTiles);
        CheckNrTiles(a.size());
        std::vector<Range<T>> tiles;
        tiles.reserve(a.size());
        for (SizeT i = 0; i != SizeT(a.size()); ++i)
            tiles.push_back(CornerTile<T>(a[i], b[i]));
        const Range<T> whole = static_cast<const Unit<T>*>(first->GetAbstrValuesUnit())->GetRange(c_AllTiles);
        InstallTiles(unit, std::move(tiles));
        unit->SetRange(whole, c_AllTiles);
    }
};

class AbstrTiledUnitFromSizeOper : public UnaryOperator {
public:
    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* size = ArgDataItem(args, 0);
        size->GetAbstrDomainUnit()->UnifyDomain(VoidUnit(), UM_Throw);
        AbstrUnit* unit = static_cast<const UnitClass*>(GetResultClass())->CreateResultUnit(result.GetOld());
        result.SetNew(unit);
        unit->DuplFrom(size->GetAbstrValuesUnit());
        if (!mustCalc)
            return true;
        DataReadLock lock(size, true);
        MakeTiling(unit, size);
        return true;
    }

protected:
    AbstrTiledUnitFromSizeOper(const Class* resultClass, const Class* argClass)
        : UnaryOperator(TiledUnitGroup(), resultClass, argClass) {}
    virtual void MakeTiling(AbstrUnit* result, const AbstrDataItem* size) const = 0;
};

template <typename T>
class TiledUnitFromSizeOper final : public AbstrTiledUnitFromSizeOper {
public:
    TiledUnitFromSizeOper() : AbstrTiledUnitFromSizeOper(Unit<T>::GetStaticClass(), DataArray<T>::GetStaticClass()) {}

protected:
    void MakeTiling(AbstrUnit* result, const AbstrDataItem* size) const override {
        auto* unit = static_cast<Unit<T>*>(result);
        const Range<T> range = static_cast<const Unit<T>*>(size->GetAbstrValuesUnit())->GetRange(c_AllTiles);
        const T maxSize = static_cast<const DataArray<T>*>(size->GetRefObj())->GetDataRead(c_AllTiles)[0];
        std::vector<Range<T>> tiles;
        if constexpr (IsInList<T>(Points{})) {
            if (!(Int64(maxSize.first) > 0 && Int64(maxSize.second) > 0))
                throwNonPositiveTileSize(size);
            tiles = GridTilesFromSize(maxSize, range);
        } else {
            if (maxSize == 0)
                throwNonPositiveTileSize(size);
            tiles = CutIntoTiles(range, maxSize, c_TileGranule);
        }
        InstallTiles(unit, std::move(tiles));
        unit->SetRange(range, c_AllTiles);
    }
};

/// The two forms of one type, the one of two arguments made first: a group tries the one made last first, so the
/// form of one argument is listed before it.
template <typename T>
struct TiledUnitOperators {
    TiledUnitOper<T> m_FromTiles;
    TiledUnitFromSizeOper<T> m_FromSize;
};

const OperatorsOver<TiledUnitOperators, type_list<UInt32, SPoint, WPoint>> s_TiledUnitOperators;

} // namespace

} // namespace kel
