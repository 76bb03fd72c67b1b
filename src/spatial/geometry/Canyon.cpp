// canyon(points, height, direction, from, to, polygons, polygonHeight, minHeight, maxDistance) looks from each
// point across the line through it perpendicular to its direction (to - from of its direction element) and keeps,
// on each side of the point, the largest ratio of a polygon's height above the point over the distance to where a
// polygon edge crosses that line within maxDistance, and that crossing. Polygons lower than minHeight above the
// point do not count. A point inside (or on) a counted polygon, or a crossing at the point itself, gets its own
// position and the largest ratio on both sides.
//
// The result is a container with RLoc, RRC (the side where w > 0) and LLoc, LRC over the points' domain. A point
// that is undefined, whose height is undefined, whose direction element is undefined or beyond the directions,
// or whose direction has length 0, and every point when there are no polygons, gets undefined locations and
// ratio 0. Whole arrays: tiled data is refused.
#include "operators/element/OperArgs.h"
#include "operators/element/UnitCreators.h"
#include "spatial/geometry/BoxQuadTree.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

#include <array>
#include <cmath>
#include <limits>

namespace kel {

namespace {

CommonOperGroup& CanyonGroup() {
    static CommonOperGroup group("canyon");
    return group;
}

struct CanyonNames {
    TokenID rLoc{"RLoc"}, rRc{"RRC"}, lLoc{"LLoc"}, lRc{"LRC"};
};
const CanyonNames& Names() {
    static const CanyonNames names;
    return names;
}

enum CanyonArg : arg_index {
    Points,
    Height,
    Direction,
    From,
    To,
    Polygons,
    PolygonHeight,
    MinHeight,
    MaxDistance,
    NrCanyonArgs
};

/// The best crossing of one side.
template <typename T>
struct Side {
    Point<T> location = UNDEFINED_VALUE<Point<T>>();
    T ratio = 0;
};

template <typename T>
struct CanyonResult {
    Side<T> right, left;
};

/// The view of one point across its cross-section; see the file's comment.
template <typename T>
class CrossSection {
public:
    using P = Point<T>;
    static constexpr T c_Max = std::numeric_limits<T>::max();

    CrossSection(P q, P direction, T maxDistance)
        : m_Q(q), m_Dx(direction.first), m_Dy(direction.second), m_L2(m_Dx * m_Dx + m_Dy * m_Dy),
          m_Length(std::sqrt(double(m_L2))), m_MaxDistance(maxDistance) {}

    bool HasDirection() const { return m_L2 != 0; }

    /// Looks at one polygon of relative height relH; true when the point turned out to be inside or on it.
    bool Visit(std::span<const P> polygon, Int32 relH, CanyonResult<T>& result) const {
        if (polygon.size() < 2)
            return false;
        bool inside = false;
        P a = polygon.back();
        for (const P& c : polygon) {
            const T va = V(a), vc = V(c);
            if ((vc > 0) != (va > 0)) {
                const T w = (U(c) * va - U(a) * vc) / (vc - va);
                const T dist = T(std::abs(double(w)) / m_Length);
                if (w > 0)
                    inside = !inside;
                if (dist <= T(relH) / (c_Max * T(0.5)))
                    return true;
                if (dist <= m_MaxDistance) {
                    const T ratio = T(relH) / dist;
                    Side<T>& side = w > 0 ? result.right : result.left;
                    if (ratio > side.ratio) {
                        const T t = w / m_L2;
                        side.ratio = ratio;
                        side.location = P(m_Q.first - t * m_Dy, m_Q.second + t * m_Dx);
                    }
                }
            }
            a = c;
        }
        return inside;
    }

    void MarkInside(CanyonResult<T>& result) const { result.right = result.left = Side<T>{m_Q, c_Max}; }

private:
    T U(const P& p) const { return m_Dy * (p.first - m_Q.first) - m_Dx * (p.second - m_Q.second); }
    T V(const P& p) const { return -(m_Dx * (p.first - m_Q.first) + m_Dy * (p.second - m_Q.second)); }

    P m_Q;
    T m_Dx, m_Dy, m_L2;
    double m_Length;
    T m_MaxDistance;
};

template <typename T>
class CanyonOperator final : public Operator {
public:
    using P = Point<T>;

    CanyonOperator()
        : Operator(CanyonGroup(), TreeItem::GetStaticClass(), m_ArgClasses, NrCanyonArgs),
          m_ArgClasses{DataArray<P>::GetStaticClass(),      DataArray<Int16>::GetStaticClass(),
                       DataArray<UInt32>::GetStaticClass(), DataArray<P>::GetStaticClass(),
                       DataArray<P>::GetStaticClass(),      DataArray<seq_vector<P>>::GetStaticClass(),
                       DataArray<Int16>::GetStaticClass(),  DataArray<Int16>::GetStaticClass(),
                       DataArray<T>::GetStaticClass()} {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        auto arg = [&](CanyonArg i) { return ArgDataItem(args, i); };
        const AbstrUnit* D = arg(Points)->GetAbstrDomainUnit();
        const AbstrUnit* C = arg(Points)->GetAbstrValuesUnit();
        const AbstrUnit* H = arg(Height)->GetAbstrValuesUnit();
        const AbstrUnit* S = arg(Direction)->GetAbstrValuesUnit();
        const AbstrUnit* B = arg(Polygons)->GetAbstrDomainUnit();
        const AbstrUnit* M = arg(MaxDistance)->GetAbstrValuesUnit();
        const AbstrUnit* voidUnit = Unit<Void>::GetStaticClass()->CreateDefault();
        D->UnifyDomain(arg(Height)->GetAbstrDomainUnit(), UM_Throw);
        D->UnifyDomain(arg(Direction)->GetAbstrDomainUnit(), UM_Throw);
        S->UnifyDomain(arg(From)->GetAbstrDomainUnit(), UM_Throw);
        S->UnifyDomain(arg(To)->GetAbstrDomainUnit(), UM_Throw);
        B->UnifyDomain(arg(PolygonHeight)->GetAbstrDomainUnit(), UM_Throw);
        voidUnit->UnifyDomain(arg(MinHeight)->GetAbstrDomainUnit(), UM_Throw);
        voidUnit->UnifyDomain(arg(MaxDistance)->GetAbstrDomainUnit(), UM_Throw);
        for (CanyonArg i : {From, To, Polygons})
            C->UnifyValues(arg(i)->GetAbstrValuesUnit(), UM_Throw);
        for (CanyonArg i : {PolygonHeight, MinHeight})
            H->UnifyValues(arg(i)->GetAbstrValuesUnit(), UM_Throw);
        const CanyonNames& names = Names();
        if (!result.GetOld()) {
            TreeItem* root = TreeItem::CreateCacheRoot();
            result.SetNew(root);
            const TreeItem* divArgs[2] = {H, M};
            const SharedPtr<TreeItem> Q = cog_div().CreateResultItem(args.GetStack(), divArgs);
            const auto* ratioUnit = static_cast<const AbstrUnit*>(Q.get());
            CreateDataItem(root, names.rLoc, D, C, VC_Single);
            CreateDataItem(root, names.rRc, D, ratioUnit, VC_Single);
            CreateDataItem(root, names.lLoc, D, C, VC_Single);
            CreateDataItem(root, names.lRc, D, ratioUnit, VC_Single);
        }
        if (!mustCalc)
            return true;
        TreeItem* root = result.GetOld();
        auto sub = [&](TokenID name) { return static_cast<AbstrDataItem*>(root->GetSubTreeItemByID(name)); };
        Calculate(args, {sub(names.rLoc), sub(names.rRc), sub(names.lLoc), sub(names.lRc)});
        root->SetDataInMem();
        return true;
    }

private:
    template <typename V>
    static auto Whole(const ArgSeqType& args, CanyonArg i) {
        return static_cast<const DataArray<V>*>(ArgDataItem(args, i)->GetRefObj())->GetDataRead(c_AllTiles);
    }

    static void Calculate(const ArgSeqType& args, const std::array<AbstrDataItem*, 4>& outputs) {
        std::vector<DataReadLock> readLocks;
        for (arg_index i = 0; i < NrCanyonArgs; ++i)
            readLocks.emplace_back(ArgDataItem(args, i), true);
        const auto points = Whole<P>(args, Points);
        const auto heights = Whole<Int16>(args, Height);
        const auto directions = Whole<UInt32>(args, Direction);
        const auto from = Whole<P>(args, From);
        const auto to = Whole<P>(args, To);
        const auto& polygons = Whole<seq_vector<P>>(args, Polygons);
        const auto polygonHeights = Whole<Int16>(args, PolygonHeight);
        const Int16 minHeight = Whole<Int16>(args, MinHeight)[0];
        const T maxDistance = Whole<T>(args, MaxDistance)[0];
        std::vector<DataWriteLock> writeLocks;
        writeLocks.reserve(outputs.size());
        for (AbstrDataItem* output : outputs)
            writeLocks.emplace_back(output, DwlType::CalcResult);
        auto rLoc = static_cast<DataArray<P>*>(outputs[0]->GetDataObj())->GetDataWrite(c_AllTiles);
        auto rRc = static_cast<DataArray<T>*>(outputs[1]->GetDataObj())->GetDataWrite(c_AllTiles);
        auto lLoc = static_cast<DataArray<P>*>(outputs[2]->GetDataObj())->GetDataWrite(c_AllTiles);
        auto lRc = static_cast<DataArray<T>*>(outputs[3]->GetDataObj())->GetDataWrite(c_AllTiles);
        const SizeT nrPolygons = SizeT(polygons.size());
        const BoxQuadTree<T> tree(polygons);
        for (SizeT i = 0, n = SizeT(points.size()); i != n; ++i) {
            CanyonResult<T> found;
            const UInt32 s = directions[i];
            const P q = points[i];
            const bool usable = nrPolygons && IsDefined(q) && IsDefined(heights[i]) && s < from.size() &&
                                s < to.size() && IsDefined(from[s]) && IsDefined(to[s]);
            if (usable)
                found =
                    Look(tree, polygons, polygonHeights, q, heights[i],
                         P(T(to[s].first - from[s].first), T(to[s].second - from[s].second)), minHeight, maxDistance);
            rLoc[i] = found.right.location;
            rRc[i] = found.right.ratio;
            lLoc[i] = found.left.location;
            lRc[i] = found.left.ratio;
        }
        for (DataWriteLock& lock : writeLocks)
            lock.Commit();
    }

    template <typename Polygons, typename Heights>
    static CanyonResult<T> Look(const BoxQuadTree<T>& tree, const Polygons& polygons, const Heights& heights, P q,
                                Int16 height, P direction, Int16 minHeight, T maxDistance) {
        CanyonResult<T> result;
        const CrossSection<T> section(q, direction, maxDistance);
        if (!section.HasDirection())
            return result;
        typename BoxQuadTree<T>::BoxSearch search(tree, BoxAround(q, maxDistance, maxDistance));
        for (std::uint32_t b = search.Next(); b != BoxQuadTree<T>::c_None; b = search.Next()) {
            const Int32 relH = Int32(heights[b]) - Int32(height);
            if (relH < minHeight)
                continue;
            const auto seq = polygons[b];
            if (section.Visit(std::span<const P>(seq.begin(), seq.size()), relH, result)) {
                section.MarkInside(result);
                return result;
            }
        }
        return result;
    }

    const Class* m_ArgClasses[NrCanyonArgs];
};

const CanyonOperator<Float32> s_FloatCanyon;
const CanyonOperator<Float64> s_DoubleCanyon;

} // namespace

} // namespace kel
