// The nearest arc, with the nearest location on it, and the nearest point of a query point, over a BoxQuadTree.
// Coordinate differences are taken in T, squares and sums in double.
//
// What a caller may rely on:
// - Among arcs at exactly the same distance the one offered first by the tree wins; within the first arc taken
//   the last of equally near segments, within later ones the first. Among equally near points the last offered
//   wins.
// - The first search box comes from the tree's bound around the query point, rounded outward; should it find
//   nothing, the search runs again without a bound. Found stays false only when no arc has a point.
#pragma once

#include "spatial/geometry/BoxQuadTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace kel::network {

template <typename T>
struct NearestArcResult {
    double best = 0;           ///< squared distance to the cut point
    bool cutInside = false;    ///< the cut point is neither the first nor the last point of the arc
    bool insertVertex = false; ///< cutInside, and the cut point differs from the end of its segment
    bool found = false;
    std::int32_t segment = 0; ///< the cut point lies on the segment from point segment to point segment + 1
    Point<T> cut{0, 0};
    double radius = 0; ///< once found: the distance to the cut point
    std::uint32_t arc = 0xFFFFFFFF;
};

namespace detail {

template <typename T>
double Sq(T a, T b) {
    return double(a) * double(a) + double(b) * double(b);
}

/// The squared distance from p to the segment a-b; the largest double when p lies before a (a is met as the end
/// of the previous segment or as the first point).
template <typename T>
double SegmentDistance(const Point<T>& p, const Point<T>& a, const Point<T>& b) {
    const T uF = T(b.first - a.first), uS = T(b.second - a.second);
    const T wF = T(p.first - a.first), wS = T(p.second - a.second);
    const double t = double(wF) * double(uF) + double(wS) * double(uS);
    if (t <= 0)
        return std::numeric_limits<double>::max();
    const double uu = Sq(uF, uS);
    if (t > uu)
        return Sq(T(p.first - b.first), T(p.second - b.second));
    const double cross = double(uF) * double(wS) - double(uS) * double(wF);
    return cross * cross / uu;
}

template <typename T>
Point<T> FootPoint(const Point<T>& p, const Point<T>& a, const Point<T>& b) {
    const T uF = T(b.first - a.first), uS = T(b.second - a.second);
    const T wF = T(p.first - a.first), wS = T(p.second - a.second);
    const double t = double(wF) * double(uF) + double(wS) * double(uS);
    if (t <= 0)
        return a;
    const double uu = Sq(uF, uS);
    if (t > uu)
        return b;
    const double s = (double(wF) * double(uS) - double(wS) * double(uF)) / uu;
    return Point<T>(T(p.first - uS * s), T(p.second + uF * s));
}

/// The next value of T above x, as std::nextafter(x, the largest T) gives, without its call: the searches shrink
/// their square at every nearer item.
template <typename T>
T StepUp(T x) {
    if constexpr (std::is_floating_point_v<T> && (sizeof(T) == 4 || sizeof(T) == 8)) {
        using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
        constexpr T high = std::numeric_limits<T>::max();
        if (x == 0)
            return std::numeric_limits<T>::denorm_min();
        if (x >= high)
            return high; // the largest value stays, infinity comes down to it
        if (x < -high)
            return -high;
        if (x != x)
            return x;
        // Among values of one sign the bits count up with the magnitude.
        const Bits bits = std::bit_cast<Bits>(x);
        return std::bit_cast<T>(x > 0 ? Bits(bits + 1) : Bits(bits - 1));
    } else
        return std::nextafter(x, std::numeric_limits<T>::max());
}

template <typename T>
T StepDown(T x) {
    return T(-StepUp(T(-x)));
}

/// The square of half-width r around p, widened by one step of T on each side so rounding cannot cut it short.
template <typename T>
typename BoxQuadTree<T>::Box SquareAround(const Point<T>& p, double r) {
    typename BoxQuadTree<T>::Box q;
    const T h = T(r);
    q.lower = Point<T>(StepDown(T(p.first - h)), StepDown(T(p.second - h)));
    q.upper = Point<T>(StepUp(T(p.first + h)), StepUp(T(p.second + h)));
    return q;
}

template <typename T>
typename BoxQuadTree<T>::Box Everything() {
    typename BoxQuadTree<T>::Box q;
    q.lower = Point<T>(-std::numeric_limits<T>::max(), -std::numeric_limits<T>::max());
    q.upper = Point<T>(std::numeric_limits<T>::max(), std::numeric_limits<T>::max());
    return q;
}

} // namespace detail

/// Offers one arc to the result; true when it became the nearest so far.
template <typename T>
bool TestArc(NearestArcResult<T>& r, const Point<T>& p, std::span<const Point<T>> v) {
    if (v.empty())
        return false;
    const std::size_t n = v.size();
    std::int32_t candidate = -1;
    double d = detail::Sq(T(p.first - v[0].first), T(p.second - v[0].second));
    if (d < r.best) {
        r.best = d;
        candidate = 0;
    } else if (!r.found && d == r.best)
        candidate = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        d = detail::SegmentDistance(p, v[k], v[k + 1]);
        if (d < r.best) {
            r.best = d;
            candidate = std::int32_t(k);
        } else if (!r.found && d == r.best)
            candidate = std::int32_t(k);
    }
    if (candidate < 0)
        return false;
    const std::size_t k = std::size_t(candidate);
    r.segment = candidate;
    if (n == 1) {
        r.cut = v[0];
        r.cutInside = false;
    } else {
        r.cut = detail::FootPoint(p, v[k], v[k + 1]);
        r.cutInside = !((k == 0 && r.cut == v[0]) || (k == n - 2 && r.cut == v[n - 1]));
    }
    r.insertVertex = r.cutInside && r.cut != v[k + 1];
    r.found = true;
    return true;
}

/// The one nearest search: the items of the tree whose boxes meet a square around p are offered in the tree's
/// order; offer(item, best) measures one, lowers best (a squared distance) when it is nearer and answers whether it
/// took the item, after which the square shrinks to the new best. The first square comes from `bound`, a squared
/// distance within which an item lies, widened by `margin`; when it takes nothing, the search runs again over
/// everything. True when an item was taken; the tree must hold items.
template <typename T, typename Offer>
bool SearchNearest(const Point<T>& p, const BoxQuadTree<T>& tree, double bound, double& best, double margin,
                   Offer&& offer) {
    for (const bool bounded : {true, false}) {
        best = bounded ? bound : std::numeric_limits<double>::infinity();
        typename BoxQuadTree<T>::BoxSearch search(tree, bounded ? detail::SquareAround(p, std::sqrt(bound) * margin)
                                                                : detail::Everything<T>());
        bool taken = false;
        for (std::uint32_t item; (item = search.Next()) != BoxQuadTree<T>::c_None;)
            if (offer(item, best)) {
                taken = true;
                search.Shrink(detail::SquareAround(p, std::sqrt(best)));
            }
        if (taken)
            return true;
    }
    return false;
}

/// The nearest location on the arcs of the tree; pointsOf(item) gives an item's points.
template <typename T, typename PointsOf>
NearestArcResult<T> FindNearestArc(const Point<T>& p, const BoxQuadTree<T>& tree, PointsOf&& pointsOf) {
    NearestArcResult<T> r;
    if (tree.NrItems() == 0)
        return r;
    SearchNearest(p, tree, tree.SearchBound(p), r.best, 1.001, [&](std::uint32_t item, double&) {
        if (!TestArc(r, p, pointsOf(item)))
            return false;
        r.arc = item;
        r.radius = std::sqrt(r.best);
        return true;
    });
    return r;
}

/// The nearest of the point items of the tree, or c_None for an empty tree; pointOf(item) gives its point. Of
/// equally near points the last offered wins.
template <typename T, typename PointOf>
std::uint32_t FindNearestPoint(const Point<T>& p, const BoxQuadTree<T>& tree, PointOf&& pointOf) {
    std::uint32_t found = BoxQuadTree<T>::c_None;
    if (tree.NrItems() == 0)
        return found;
    auto distance = [&](std::uint32_t item) {
        const Point<T> c = pointOf(item);
        return detail::Sq(T(p.first - c.first), T(p.second - c.second));
    };
    // The points of the node that gives the tree's bound lower it at once, so that the search meets fewer nodes.
    // It still meets every point at the nearest distance, in the same order, so it finds the same one.
    double bound = tree.SearchBound(p);
    tree.ForEachItemAtBound(p, [&](std::uint32_t item) { bound = std::min(bound, distance(item)); });
    double best = 0;
    SearchNearest(p, tree, bound, best, 1.0, [&](std::uint32_t item, double& bestSoFar) {
        const double d = distance(item);
        if (d > bestSoFar)
            return false;
        found = item;
        bestSoFar = d;
        return true;
    });
    return found;
}

} // namespace kel::network
