// triangualize(points): the Delaunay triangulation of the points, one sequence per point: the point itself, then
// for each neighbour of higher position, in ascending position, that neighbour and the point again, so that the
// sequences drawn as arcs show every edge once. An undefined point, and a repeat of an earlier point, gets an
// empty sequence; points that all lie on one line are joined in a chain along it. Whole arrays: tiled data is
// refused.
#include "operators/element/OperArgs.h"
#include "spatial/geometry/DelaunayEdges.h"
#include "tree/calculation/operators/OperGroups.h"
#include "tree/data/DataItemClass.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"

#include <algorithm>
#include <numeric>

namespace kel {

namespace {

CommonOperGroup& TriangualizeGroup() {
    static CommonOperGroup group("triangualize");
    return group;
}

/// The positions of the defined points that repeat no earlier point, in ascending position.
template <typename T>
std::vector<UInt32> DistinctPoints(std::span<const Point<T>> points) {
    std::vector<UInt32> order;
    for (UInt32 i = 0; i < points.size(); ++i)
        if (IsDefined(points[i]))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](UInt32 a, UInt32 b) { return points[a] < points[b]; });
    order.erase(std::unique(order.begin(), order.end(), [&](UInt32 a, UInt32 b) { return points[a] == points[b]; }),
                order.end());
    std::sort(order.begin(), order.end());
    return order;
}

/// The edges of a chain through points on one line, ordered along it; empty when they are not on one line.
template <typename T>
std::vector<geometry::Edge> ChainIfCollinear(std::span<const Point<T>> points, const std::vector<UInt32>& distinct) {
    std::vector<geometry::Edge> edges;
    if (distinct.size() < 2)
        return edges;
    const Point<T> a = points[distinct[0]], b = points[distinct[1]];
    const double dx = double(b.first) - a.first, dy = double(b.second) - a.second;
    double scale = 0;
    for (UInt32 i : distinct)
        scale = std::max(
            {scale, std::abs(double(points[i].first) - a.first), std::abs(double(points[i].second) - a.second)});
    for (UInt32 i : distinct) {
        const double cross = dx * (double(points[i].second) - a.second) - dy * (double(points[i].first) - a.first);
        if (std::abs(cross) > 1e-12 * scale * scale)
            return edges;
    }
    std::vector<UInt32> along = distinct;
    std::sort(along.begin(), along.end(), [&](UInt32 p, UInt32 q) {
        return dx * points[p].first + dy * points[p].second < dx * points[q].first + dy * points[q].second;
    });
    for (std::size_t k = 1; k < along.size(); ++k)
        edges.emplace_back(std::min(along[k - 1], along[k]), std::max(along[k - 1], along[k]));
    std::sort(edges.begin(), edges.end());
    return edges;
}

template <typename T>
std::vector<geometry::Edge> TriangulationEdges(std::span<const Point<T>> points) {
    const std::vector<UInt32> distinct = DistinctPoints(points);
    std::vector<geometry::Edge> edges = ChainIfCollinear(points, distinct);
    if (!edges.empty() || distinct.size() < 3)
        return edges;
    std::vector<double> xy;
    xy.reserve(2 * distinct.size());
    for (UInt32 i : distinct) {
        xy.push_back(points[i].first);
        xy.push_back(points[i].second);
    }
    edges = geometry::DelaunayEdges(xy);
    for (geometry::Edge& e : edges)
        e = {distinct[e.first], distinct[e.second]};
    std::sort(edges.begin(), edges.end());
    return edges;
}

template <typename T>
class TriangualizeOperator final : public UnaryOperator {
public:
    TriangualizeOperator()
        : UnaryOperator(TriangualizeGroup(), DataArray<seq_vector<Point<T>>>::GetStaticClass(),
                        DataArray<Point<T>>::GetStaticClass()) {}

    bool CreateResult(TreeItemDualRef& result, const ArgSeqType& args, bool mustCalc) const override {
        const AbstrDataItem* pointsItem = ArgDataItem(args, 0);
        if (!result.GetOld())
            result.SetNew(
                CreateCacheDataItem(pointsItem->GetAbstrDomainUnit(), pointsItem->GetAbstrValuesUnit(), VC_Sequence));
        if (!mustCalc)
            return true;
        DataReadLock readLock(pointsItem, true);
        const auto points = static_cast<const DataArray<Point<T>>*>(pointsItem->GetRefObj())->GetDataRead(c_AllTiles);
        auto* resultItem = static_cast<AbstrDataItem*>(result.GetOld());
        DataWriteLock writeLock(resultItem, DwlType::CalcResult);
        auto& sequences =
            static_cast<DataArray<seq_vector<Point<T>>>*>(resultItem->GetDataObj())->GetDataWrite(c_AllTiles);
        const std::span<const Point<T>> all(points.data(), points.size());
        const std::vector<geometry::Edge> edges = TriangulationEdges(all);
        std::vector<bool> present(all.size(), false);
        for (UInt32 i : DistinctPoints(all))
            present[i] = true;
        std::vector<Point<T>> seq;
        auto e = edges.begin();
        for (UInt32 i = 0; i < all.size(); ++i) {
            seq.clear();
            if (present[i])
                seq.push_back(all[i]);
            for (; e != edges.end() && e->first == i; ++e) {
                seq.push_back(all[e->second]);
                seq.push_back(all[i]);
            }
            sequences[i].assign(seq.data(), seq.data() + seq.size());
        }
        writeLock.Commit();
        return true;
    }
};

const TriangualizeOperator<Float32> s_FloatTriangualize;
const TriangualizeOperator<Float64> s_DoubleTriangualize;

} // namespace

} // namespace kel
