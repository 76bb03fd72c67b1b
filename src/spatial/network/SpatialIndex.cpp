// spatialIndex(lowerBounds, upperBounds, depth): per box the code of the smallest cell of a regular quad tree over
// the boxes' common extent that holds it whole, descending at most depth levels. Cells are numbered breadth first:
// the root is 0 and the children of cell c are 4c + 1 (low first, low second half), 4c + 2 (low, high), 4c + 3
// (high, low) and 4c + 4 (high, high). A box whose low side lies on a mid line belongs to the high half. The
// extent is that of all boxes of the domain, whatever its tiles, with the corners of each box in either order, so
// that a box has one code however the domain is cut; any argument may be one value, and every element of the
// result gets its code.
#include "operators/element/ElementFrame.h"
#include "operators/element/OperArgs.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace kel {

namespace {

CommonOperGroup& SpatialIndexGroup() {
    static CommonOperGroup group("spatialIndex");
    return group;
}

template <typename T>
struct Extent {
    T f0 = std::numeric_limits<T>::max(), s0 = std::numeric_limits<T>::max();
    T f1 = -std::numeric_limits<T>::max(), s1 = -std::numeric_limits<T>::max();

    void Widen(const Point<T>& p) {
        f0 = std::min(f0, p.first);
        s0 = std::min(s0, p.second);
        f1 = std::max(f1, p.first);
        s1 = std::max(s1, p.second);
    }
};

/// Widens the extent by every corner of the bounds, tile by tile. The normalised boxes of the corner pairs span
/// exactly the corners' own extent, so the two bounds can be read apart, in tiles of their own.
template <typename P>
void WidenByAllTiles(Extent<typename P::field_type>& e, const AbstrDataItem* bounds) {
    DataReadLock lock(bounds, false);
    const auto* array = static_cast<const DataArray<P>*>(bounds->GetRefObj());
    const tile_id nrTiles = bounds->GetAbstrDomainUnit()->GetNrTiles();
    for (tile_id t = 0; t != nrTiles; ++t) {
        const auto tile = array->GetLockedDataRead(nrTiles == 1 ? c_AllTiles : t);
        for (const P& p : tile.m_View)
            e.Widen(p);
    }
}

/// The code of the box [lo, hi] within the extent, at most `depth` levels down.
template <typename T>
UInt32 CellCode(Extent<T> e, const Point<T>& lo, const Point<T>& hi, UInt32 depth) {
    UInt32 code = 0;
    for (UInt32 level = 0; level != depth; ++level) {
        const T midF = T(T(e.f0 + e.f1) * T(0.5));
        const T midS = T(T(e.s0 + e.s1) * T(0.5));
        bool highF, highS;
        if (lo.first >= midF)
            highF = true;
        else if (hi.first < midF)
            highF = false;
        else
            break;
        if (lo.second >= midS)
            highS = true;
        else if (hi.second < midS)
            highS = false;
        else
            break;
        (highF ? e.f0 : e.f1) = midF;
        (highS ? e.s0 : e.s1) = midS;
        code = 4 * code + 1 + (highF ? 2 : 0) + (highS ? 1 : 0);
    }
    return code;
}

/// The codes of the tiles of one calculation, within the extent of the whole domain.
template <typename P, typename L, typename R>
class SpatialIndexCalc final : public ElementCalc {
public:
    using T = typename P::field_type;

    explicit SpatialIndexCalc(const Extent<T>& extent) : m_Extent(extent) {}

    UnitRefPtr CreateValuesUnit(const AbstrOperGroup& group, const ArgSeqType& args) const override {
        return default_unit_creator<R>()(group, args);
    }

    void CalcTile(AbstrDataObject& result, std::span<const AbstrDataObject* const> args, ElementArgFlags flags,
                  tile_id t) const override {
        const bool lowerOne = flags & OneValueFlag(0), upperOne = flags & OneValueFlag(1);
        if (lowerOne != upperOne)
            SpatialIndexGroup().throwOperError("LowerBounds and UpperBounds are required to have the same domain");
        const auto lower = static_cast<const DataArray<P>*>(args[0])->GetDataRead(ArgTile(flags, 0, t));
        const auto upper = static_cast<const DataArray<P>*>(args[1])->GetDataRead(ArgTile(flags, 1, t));
        const auto depth = static_cast<const DataArray<L>*>(args[2])->GetDataRead(ArgTile(flags, 2, t));
        auto out = static_cast<DataArray<R>&>(result).GetDataWrite(t);
        const SizeT n = SizeT(out.size());
        const bool depthOne = flags & OneValueFlag(2);
        for (SizeT i = 0; i != n; ++i) {
            const P& a = lower[lowerOne ? 0 : i];
            const P& b = upper[upperOne ? 0 : i];
            const P lo(std::min(a.first, b.first), std::min(a.second, b.second));
            const P hi(std::max(a.first, b.first), std::max(a.second, b.second));
            const UInt32 levels = UInt32(UInt8(L(depth[depthOne ? 0 : i])));
            out[i] = R(CellCode(m_Extent, lo, hi, levels));
        }
    }

private:
    Extent<T> m_Extent;
};

template <typename P, typename L, typename R>
class SpatialIndexOperator final : public TernaryOperator {
public:
    using T = typename P::field_type;

    SpatialIndexOperator()
        : TernaryOperator(SpatialIndexGroup(), DataArray<R>::GetStaticClass(), DataArray<P>::GetStaticClass(),
                          DataArray<P>::GetStaticClass(), DataArray<L>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        // The extent is known before the first tile, so that tiles computed on several threads share it.
        Extent<T> extent;
        if (mustCalc) {
            WidenByAllTiles<P>(extent, ArgDataItem(args, 0));
            WidenByAllTiles<P>(extent, ArgDataItem(args, 1));
        }
        const SpatialIndexCalc<P, L, R> calc(extent);
        return CreateElementResult(*this, calc, result, args, mustCalc);
    }
};

const std::tuple<SpatialIndexOperator<DPoint, UInt4, UInt32>, SpatialIndexOperator<DPoint, UInt2, UInt8>,
                 SpatialIndexOperator<DPoint, Bool, UInt4>, SpatialIndexOperator<FPoint, UInt4, UInt32>,
                 SpatialIndexOperator<FPoint, UInt2, UInt8>, SpatialIndexOperator<FPoint, Bool, UInt4>>
    s_SpatialIndexOperators;

} // namespace

} // namespace kel
