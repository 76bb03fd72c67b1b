// point_in_polygon(points, polygons): for every point, the element of the polygons' domain whose ring holds it, or
// the miss value of that domain's type (the undefined value; all ones for Bool, UInt2 and UInt4). The tree of
// polygon boxes is built once per calculation; per tile, the polygon of the previous point is tried first, so runs
// of points in one polygon are cheap and a point in several polygons keeps the previous point's polygon.
#include "operators/element/ElementKernels.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "spatial/geometry/BoxQuadTree.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitProcessor.h"

namespace kel {

namespace {

CommonOperGroup& PointInPolygonGroup() {
    static CommonOperGroup group("point_in_polygon", oper_policy::dynamic_result_class);
    return group;
}

/// The search of one tile: the position of the polygon that holds each point, or c_None.
template <typename T>
class PolygonFinder {
public:
    using Tree = BoxQuadTree<T>;
    PolygonFinder(const Tree& tree, const sequence_array<Point<T>>& polygons) : m_Tree(tree), m_Polygons(polygons) {}

    std::uint32_t Find(const Point<T>& p) {
        const T x = p.first, y = p.second;
        if (x == T(-9999) && y == T(-9999))
            return Tree::c_None;
        const auto& root = m_Tree.RootBox();
        if (!(root.lower.first <= x && x < root.upper.first && root.lower.second <= y && y < root.upper.second))
            return Tree::c_None;
        if (m_Last != Tree::c_None) {
            const auto& b = m_Tree.ItemBox(m_Last);
            if (b.lower.first <= x && x <= b.upper.first && b.lower.second <= y && y <= b.upper.second &&
                Inside(m_Last, x, y))
                return m_Last;
        }
        m_Last = m_Tree.FindAt(x, y, [&](std::uint32_t i) { return Inside(i, x, y); });
        return m_Last;
    }

private:
    bool Inside(std::uint32_t i, T x, T y) const {
        const auto seq = m_Polygons[i];
        return ring::IsInsideRing(x, y, std::span<const Point<T>>(seq.begin(), seq.size()));
    }

    const Tree& m_Tree;
    const sequence_array<Point<T>>& m_Polygons;
    std::uint32_t m_Last = Tree::c_None;
};

/// Writes tile t of the result in the value type of the polygon domain.
template <typename T>
struct PointInPolygonWriter : UnitProcessor {
    const BoxQuadTree<T>* tree = nullptr;
    const sequence_array<Point<T>>* polygons = nullptr;
    const DataArray<Point<T>>* points = nullptr;
    AbstrDataObject* result = nullptr;
    tile_id tile = 0;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        const auto in = points->GetDataRead(tile);
        PolygonFinder<T> finder(*tree, *polygons);
        auto out = static_cast<DataArray<D>&>(*result).GetDataWrite(tile);
        if constexpr (array_traits<D>::is_packed) {
            const D miss = D(UInt8((1u << D::nr_bits) - 1));
            element::WriteTile<D>(out, [&](SizeT i) {
                const std::uint32_t k = finder.Find(in[i]);
                if (k == BoxQuadTree<T>::c_None)
                    return miss;
                if constexpr (D::nr_bits == 1)
                    return D(UInt8(k != 0));
                else
                    return D(UInt8(k & ((1u << D::nr_bits) - 1)));
            });
        } else {
            const IndexPositions<D> elements = DataPositionsOf(*domain);
            for (SizeT i = 0, n = SizeT(in.size()); i != n; ++i) {
                const std::uint32_t k = finder.Find(in[i]);
                out[i] = k == BoxQuadTree<T>::c_None ? UNDEFINED_VALUE<D>() : elements.Element(k);
            }
        }
    }
};

template <typename T>
class PointInPolygonOperator final : public BinaryOperator {
public:
    PointInPolygonOperator()
        : BinaryOperator(PointInPolygonGroup(), AbstrDataObject::GetStaticClass(),
                         DataArray<Point<T>>::GetStaticClass(), DataArray<seq_vector<Point<T>>>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* pointsItem = ArgDataItem(args, 0);
        const AbstrDataItem* polygonsItem = ArgDataItem(args, 1);
        const AbstrUnit* domain = pointsItem->GetAbstrDomainUnit();
        const AbstrUnit* polygonDomain = polygonsItem->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, polygonDomain, VC_Single));
        if (!mustCalc)
            return true;
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock pointsLock(pointsItem, false);
        DataReadLock polygonsLock(polygonsItem, true);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        const auto& polygons =
            static_cast<const DataArray<seq_vector<Point<T>>>*>(polygonsItem->GetRefObj())->GetDataRead(c_AllTiles);
        const BoxQuadTree<T> tree(polygons);
        VisitorChain<PointInPolygonWriter<T>, IndexTypes> writer;
        writer.tree = &tree;
        writer.polygons = &polygons;
        writer.points = static_cast<const DataArray<Point<T>>*>(pointsItem->GetRefObj());
        writer.result = resultItem->GetDataObj();
        for (tile_id t = 0, n = domain->GetNrTiles(); t < n; ++t) {
            TileLock pointTile(writer.points, t);
            resultLock.LockTile(t);
            writer.tile = t;
            polygonDomain->AcceptUnitProcessor(writer);
        }
        resultLock.Commit();
        return true;
    }
};

const PointInPolygonOperator<Float64> s_DoublePointInPolygon;
const PointInPolygonOperator<Float32> s_FloatPointInPolygon;

} // namespace

} // namespace kel
