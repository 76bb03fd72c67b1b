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
#include <cmath>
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

/// The coordinates of the distinct points, x and y by turns, in double. Points whose box is very large or very
/// small, or lies very far from zero for its size, are moved to the centre of their box and scaled by a power of
/// two to a size near 1: the triangulation does not change, while its arithmetic no longer overflows, vanishes or
/// loses the differences between the points. Others keep their coordinates as they are.
template <typename T>
std::vector<double> Coordinates(std::span<const Point<T>> points, const std::vector<UInt32>& distinct) {
    std::vector<double> xy;
    xy.reserve(2 * distinct.size());
    double lowX = 0, highX = 0, lowY = 0, highY = 0;
    for (UInt32 i : distinct) {
        const double x = points[i].first, y = points[i].second;
        if (xy.empty()) {
            lowX = highX = x;
            lowY = highY = y;
        }
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
        xy.push_back(x);
        xy.push_back(y);
    }
    // Halves, so that neither the size nor the centre overflows.
    const double size = std::max(highX * 0.5 - lowX * 0.5, highY * 0.5 - lowY * 0.5);
    const double far = std::max({std::abs(lowX), std::abs(highX), std::abs(lowY), std::abs(highY)});
    if (!(size > 0) || !std::isfinite(size) || !std::isfinite(far))
        return xy;
    if (size > 0x1p-200 && size < 0x1p200 && far < 0x1p40 * size)
        return xy;
    const double centreX = lowX * 0.5 + highX * 0.5, centreY = lowY * 0.5 + highY * 0.5;
    const int e = std::ilogb(size);
    for (std::size_t k = 0; k < xy.size(); k += 2) {
        xy[k] = std::ldexp(xy[k], -e) - std::ldexp(centreX, -e);
        xy[k + 1] = std::ldexp(xy[k + 1], -e) - std::ldexp(centreY, -e);
    }
    return xy;
}

/// The edges of a chain through points (the coordinates of the distinct points) on one line, ordered along it;
/// empty when they are not on one line.
inline std::vector<geometry::Edge> ChainIfCollinear(const std::vector<double>& xy,
                                                    const std::vector<UInt32>& distinct) {
    std::vector<geometry::Edge> edges;
    const std::size_t n = distinct.size();
    if (n < 2)
        return edges;
    const auto x = [&](std::size_t k) { return xy[2 * k]; };
    const auto y = [&](std::size_t k) { return xy[2 * k + 1]; };
    const double dx = x(1) - x(0), dy = y(1) - y(0);
    double scale = 0;
    for (std::size_t k = 0; k < n; ++k)
        scale = std::max({scale, std::abs(x(k) - x(0)), std::abs(y(k) - y(0))});
    for (std::size_t k = 0; k < n; ++k) {
        const double cross = dx * (y(k) - y(0)) - dy * (x(k) - x(0));
        if (std::abs(cross) > 1e-12 * scale * scale)
            return edges;
    }
    std::vector<std::size_t> along(n);
    std::iota(along.begin(), along.end(), std::size_t(0));
    std::sort(along.begin(), along.end(),
              [&](std::size_t p, std::size_t q) { return dx * x(p) + dy * y(p) < dx * x(q) + dy * y(q); });
    for (std::size_t k = 1; k < n; ++k) {
        const UInt32 a = distinct[along[k - 1]], b = distinct[along[k]];
        edges.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(edges.begin(), edges.end());
    return edges;
}

template <typename T>
std::vector<geometry::Edge> TriangulationEdges(std::span<const Point<T>> points) {
    const std::vector<UInt32> distinct = DistinctPoints(points);
    const std::vector<double> xy = Coordinates(points, distinct);
    std::vector<geometry::Edge> edges = ChainIfCollinear(xy, distinct);
    if (!edges.empty() || distinct.size() < 3)
        return edges;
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
