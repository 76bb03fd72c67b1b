// point_in_polygon(points, polygons): for every point, the element of the polygons' domain whose ring holds it, or
// the miss value of that domain's type (the undefined value; all ones for Bool, UInt2 and UInt4). The tree of
// polygon boxes and the edge indexes of large rings are built once per calculation. A point in several polygons
// keeps the previous point's polygon (of its tile), else the first that the tree's search order gives. The tree's
// answers do not depend on the order, so they are found in an order that keeps nearby points together, in blocks on
// several threads when multi-threading is on; the previous point's polygon is then tried in element order.
// Points and polygons whose units are projected are compared where their projections put them: the points are
// mapped into the polygons' coordinates first, and units whose projections end in different coordinates are
// refused. Units without any projection hold the same coordinates as the same numbers.
#include "operators/element/ElementKernels.h"
#include "operators/element/OperArgs.h"
#include "operators/lookup/IndexPositions.h"
#include "spatial/geometry/BoxQuadTree.h"
#include "spatial/geometry/RingEdgeIndex.h"
#include "spatial/geometry/UnitCoordinates.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/sequences/ParallelTileLoop.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitProcessor.h"

#include <algorithm>
#include <optional>

namespace kel {

namespace {

CommonOperGroup& PointInPolygonGroup() {
    static CommonOperGroup group("point_in_polygon", oper_policy::dynamic_result_class);
    return group;
}

/// What the search of a calculation shares: the tree of polygon boxes and the edge index of every polygon.
template <typename T>
struct PolygonSet {
    using Tree = BoxQuadTree<T>;
    explicit PolygonSet(const sequence_array<Point<T>>& p) : polygons(p), tree(p), edges(p.size()) {
        parallel_tileloop(tile_id(p.size()), [&](tile_id i) {
            const auto seq = polygons[i];
            edges[i] = ring::RingEdgeIndex<T>(std::span<const Point<T>>(seq.begin(), seq.size()));
        });
    }
    bool Inside(std::uint32_t i, T x, T y) const {
        const auto seq = polygons[i];
        return edges[i].IsInside(x, y, std::span<const Point<T>>(seq.begin(), seq.size()));
    }

    const sequence_array<Point<T>>& polygons;
    const Tree tree;
    std::vector<ring::RingEdgeIndex<T>> edges;
};

/// Points per block of the search within a tile.
constexpr std::size_t c_SearchBlock = 1 << 14;
/// Cells per side of the grid by which the points are ordered for the search.
constexpr std::uint32_t c_OrderCells = 256;

/// Whether the point takes part in the search: defined and within the tree's exclusive root box.
template <typename T>
bool Searchable(const PolygonSet<T>& set, const Point<T>& p) {
    const T x = p.first, y = p.second;
    if (x == T(c_UndefinedNumber) && y == T(c_UndefinedNumber))
        return false;
    const auto& root = set.tree.RootBox();
    return root.lower.first <= x && x < root.upper.first && root.lower.second <= y && y < root.upper.second;
}

/// The searchable points in the order of the cells of a coarse grid over the root box, so that points searched
/// one after another meet the same polygons in the caches.
template <typename T, typename Points>
std::vector<std::uint32_t> SearchOrder(const PolygonSet<T>& set, const Points& points) {
    const auto& root = set.tree.RootBox();
    const double x0 = double(root.lower.first), y0 = double(root.lower.second);
    const double sx = c_OrderCells / std::max(double(root.upper.first) - x0, 1e-300);
    const double sy = c_OrderCells / std::max(double(root.upper.second) - y0, 1e-300);
    auto cellOf = [&](const Point<T>& p) {
        const auto clampCell = [](double v) { return std::uint32_t(std::clamp(v, 0.0, double(c_OrderCells - 1))); };
        return clampCell((double(p.first) - x0) * sx) * c_OrderCells + clampCell((double(p.second) - y0) * sy);
    };
    std::vector<std::uint32_t> start(std::size_t(c_OrderCells) * c_OrderCells + 1, 0);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (Searchable(set, points[i]))
            ++start[cellOf(points[i]) + 1];
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<std::uint32_t> order(start.back());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (Searchable(set, points[i]))
            order[start[cellOf(points[i])]++] = std::uint32_t(i);
    return order;
}

/// The polygon position of every point of a tile, as one pass in order that forgets the remembered polygon at the
/// tile's start gives it: first the tree's answer for every point, which does not depend on the order, in the
/// order of SearchOrder; then, in element order, the remembered polygon where it holds the point too.
template <typename T, typename Points>
std::vector<std::uint32_t> FindPolygons(const PolygonSet<T>& set, const Points& points) {
    using Tree = BoxQuadTree<T>;
    std::vector<std::uint32_t> found(points.size(), Tree::c_None);
    const std::vector<std::uint32_t> order = SearchOrder(set, points);
    parallel_tileloop(tile_id((order.size() + c_SearchBlock - 1) / c_SearchBlock), [&](tile_id b) {
        for (std::size_t k = b * c_SearchBlock, end = std::min(order.size(), (b + 1) * c_SearchBlock); k < end; ++k) {
            const Point<T>& p = points[order[k]];
            found[order[k]] =
                set.tree.FindAt(p.first, p.second, [&](std::uint32_t i) { return set.Inside(i, p.first, p.second); });
        }
    });
    std::uint32_t last = Tree::c_None;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point<T>& p = points[i];
        if (!Searchable(set, p))
            continue;
        if (last != Tree::c_None && found[i] != last) {
            const auto& b = set.tree.ItemBox(last);
            if (b.lower.first <= p.first && p.first <= b.upper.first && b.lower.second <= p.second &&
                p.second <= b.upper.second && set.Inside(last, p.first, p.second))
                found[i] = last;
        }
        last = found[i];
    }
    return found;
}

/// Writes tile t of the result in the value type of the polygon domain.
template <typename T>
struct PointInPolygonWriter : UnitProcessor {
    const std::vector<std::uint32_t>* found = nullptr;
    AbstrDataObject* result = nullptr;
    tile_id tile = 0;

    template <typename D>
    void Apply(const Unit<D>* domain) const {
        const std::vector<std::uint32_t>& in = *found;
        auto out = static_cast<DataArray<D>&>(*result).GetDataWrite(tile);
        if constexpr (array_traits<D>::is_packed) {
            const D miss = D(UInt8((1u << D::nr_bits) - 1));
            element::WriteTile<D>(out, [&](SizeT i) {
                const std::uint32_t k = in[i];
                if (k == BoxQuadTree<T>::c_None)
                    return miss;
                if constexpr (D::nr_bits == 1)
                    return D(UInt8(k != 0));
                else
                    return D(UInt8(k & ((1u << D::nr_bits) - 1)));
            });
        } else {
            const IndexPositions<D> elements = DataPositionsOf(*domain);
            for (SizeT i = 0, n = SizeT(in.size()); i != n; ++i)
                out[i] = in[i] == BoxQuadTree<T>::c_None ? UNDEFINED_VALUE<D>() : elements.Element(in[i]);
        }
    }
};

template <typename T>
class PointInPolygonOperator final : public BinaryOperator {
public:
    PointInPolygonOperator()
        : BinaryOperator(PointInPolygonGroup(), AbstrDataItem::GetStaticClass(), DataArray<Point<T>>::GetStaticClass(),
                         DataArray<seq_vector<Point<T>>>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* pointsItem = ArgDataItem(args, 0);
        const AbstrDataItem* polygonsItem = ArgDataItem(args, 1);
        const AbstrUnit* domain = pointsItem->GetAbstrDomainUnit();
        const AbstrUnit* polygonDomain = polygonsItem->GetAbstrDomainUnit();
        if (!result.GetOld())
            result.SetNew(CreateCacheDataItem(domain, polygonDomain, VC_Single));
        if (!mustCalc)
            return true;
        const std::optional<Transformation<double>> toPolygons =
            unit_coordinates::Between(pointsItem, "points", polygonsItem, "polygons");
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataReadLock pointsLock(pointsItem, false);
        DataReadLock polygonsLock(polygonsItem, true);
        DataWriteLock resultLock(resultItem, DwlType::CalcResult, nullptr, false);
        const auto& polygons =
            static_cast<const DataArray<seq_vector<Point<T>>>*>(polygonsItem->GetRefObj())->GetDataRead(c_AllTiles);
        const PolygonSet<T> set(polygons);
        const auto* points = static_cast<const DataArray<Point<T>>*>(pointsItem->GetRefObj());
        VisitorChain<PointInPolygonWriter<T>, IndexTypes> writer;
        writer.result = resultItem->GetDataObj();
        for (tile_id t = 0, n = domain->GetNrTiles(); t < n; ++t) {
            TileLock pointTile(points, t);
            const std::vector<std::uint32_t> found =
                toPolygons ? FindPolygons(set, unit_coordinates::Mapped<Point<T>>(points->GetDataRead(t), *toPolygons))
                           : FindPolygons(set, points->GetDataRead(t));
            resultLock.LockTile(t);
            writer.found = &found;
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
