// The point at which the label of a polygon is drawn: its centroid when that lies inside it, else the middle of the
// inside length of the line that halves its area. The routines take one polygon's points as stored, rings and
// bridge edges alike, closed from the last point back to the first; (-9999, -9999) and -9999 stand for no point.
#pragma once

#include "core/values/Shapes.h"
#include "spatial/geometry/RingFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace kel {

inline constexpr double c_NoLabelCoord = -9999;

/// The signed area; 0 below three points.
template <typename T>
double PolygonArea(std::span<const Point<T>> p) {
    const std::size_t n = p.size();
    if (n < 3)
        return 0;
    const Point<T> o = p[n - 1];
    double sum = 0;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const T af = T(p[i].first - o.first), as = T(p[i].second - o.second);
        const T bf = T(p[i + 1].first - o.first), bs = T(p[i + 1].second - o.second);
        sum += double(af) * double(bs) - double(bf) * double(as);
    }
    return 0.5 * sum;
}

/// The area-weighted centroid; (-9999, -9999) below three points or for an area of 0.
template <typename T>
Point<T> PolygonCentroid(std::span<const Point<T>> p) {
    const std::size_t n = p.size();
    const Point<T> none{T(c_NoLabelCoord), T(c_NoLabelCoord)};
    if (n < 3)
        return none;
    const Point<T> o = p[n - 1];
    double a2 = 0, sf = 0, ss = 0;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        const T af = T(p[i].first - o.first), as = T(p[i].second - o.second);
        const T bf = T(p[i + 1].first - o.first), bs = T(p[i + 1].second - o.second);
        const double c = double(af) * double(bs) - double(as) * double(bf);
        a2 += c;
        sf += c * double(T(af + bf));
        ss += c * double(T(as + bs));
    }
    if (a2 == 0)
        return none;
    auto quotient = [](double q) {
        // A quotient beyond the range of the coordinate type has no place.
        return std::abs(q) <= double(std::numeric_limits<T>::max()) ? T(q) : T(c_NoLabelCoord);
    };
    return Point<T>(T(o.first + quotient(sf / (3 * a2))), T(o.second + quotient(ss / (3 * a2))));
}

/// Whether q lies inside by the even-odd rule; never below three points.
template <typename T>
bool IsInsidePolygon(std::span<const Point<T>> p, Point<T> q) {
    return ring::IsInsideRing(q.first, q.second, p);
}

namespace detail {

/// The second coordinate, relative to the reference, where the edge from a to b (relative points) crosses the line.
template <typename T>
T CrossingOf(T af, T as, T bf, T bs) {
    return bf == af ? T(0) : T((double(as) * double(bf) - double(bs) * double(af)) / (double(bf) - double(af)));
}

/// The second coordinates, relative to the origin and in ascending order, at which the polygon's edges cross the
/// line of the origin's first coordinate; an edge crosses where `side` differs between its two ends. None for an
/// odd number of crossings.
template <typename T, typename Side>
std::vector<T> SortedCrossings(std::span<const Point<T>> p, Point<T> origin, Side side) {
    std::vector<T> crossings;
    T pf = T(p.back().first - origin.first), ps = T(p.back().second - origin.second);
    for (const Point<T>& c : p) {
        const T cf = T(c.first - origin.first), cs = T(c.second - origin.second);
        if (side(pf, ps) != side(cf, cs))
            crossings.push_back(CrossingOf(pf, ps, cf, cs));
        pf = cf;
        ps = cs;
    }
    if (crossings.size() % 2)
        return {};
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

} // namespace detail

/// The inside length along the line through v of the first coordinate; 0 for an odd number of crossings.
template <typename T>
T CrossSectionLength(std::span<const Point<T>> p, Point<T> v) {
    const std::vector<T> crossings = detail::SortedCrossings(p, v, [](T f, T s) { return f > 0 || (f == 0 && s > 0); });
    T length = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        length = T(length + T(crossings[i + 1] - crossings[i]));
    return length;
}

/// The first coordinate of the line below which the polygon holds the area `target`, and the inside length along
/// it; -9999 when no such line is found. Without area the line lies at the smallest first coordinate, with an
/// inside length of 0.
template <typename T>
std::pair<T, T> FindAreaHalvingLine(std::span<const Point<T>> p, double target) {
    const std::pair<T, T> none{T(c_NoLabelCoord), T(0)};
    if (p.empty())
        return none;
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return p[l].first < p[r].first; });
    const double doubled = 2 * target;
    T from = p[order.front()].first;
    if (doubled == 0)
        return {from, T(0)};
    T lengthBefore = 0;
    double below = 0;
    for (std::size_t k : order) {
        const Point<T>& v = p[k];
        const T length = CrossSectionLength(p, v);
        const T width = T(v.first - from);
        const double slab = double(width) * double(T(length + lengthBefore));
        if (doubled <= below + slab) {
            const T growth = T(length - lengthBefore);
            const double rest = doubled - below;
            const double g = double(lengthBefore) * double(width);
            if (growth != 0) {
                const T t = T((std::sqrt(g * g + rest * double(width) * double(growth)) - g) / double(growth));
                const T inside = width != 0 ? T(lengthBefore + T(t * growth / width)) : length;
                return {T(from + t), inside};
            }
            const T t = T(rest / (2 * double(lengthBefore)));
            return {T(from + t), lengthBefore};
        }
        below += slab;
        from = v.first;
        lengthBefore = length;
    }
    return none;
}

/// The second coordinate of the point at inside length e along the line of first coordinate f, counted from the
/// smallest crossing; 0 for an odd number of crossings or a line shorter than e.
template <typename T>
T MidpointOnLine(std::span<const Point<T>> p, T f, T e) {
    const T s0 = p.front().second;
    const std::vector<T> crossings = detail::SortedCrossings(p, Point<T>(f, s0), [](T cf, T) { return cf > 0; });
    T sum = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        sum = T(sum + T(crossings[i + 1] - crossings[i]));
        if (e < sum)
            return T(s0 + crossings[i + 1] - T(sum - e));
    }
    return 0;
}

/// The point on the line that holds the area fraction below it, at the length fraction of its inside length.
template <typename T>
Point<T> PolygonMedianPoint(std::span<const Point<T>> p, double areaFraction, double lengthFraction) {
    const auto [f, length] = FindAreaHalvingLine(p, areaFraction * std::abs(PolygonArea(p)));
    if (f == T(c_NoLabelCoord))
        return Point<T>(T(c_NoLabelCoord), T(c_NoLabelCoord));
    return Point<T>(f, MidpointOnLine(p, f, T(lengthFraction * length)));
}

namespace detail {

/// Whether q lies on one of the edges, within the rounding of coordinates of type T.
template <typename T>
bool IsOnEdge(std::span<const Point<T>> p, Point<T> q) {
    double scale = std::max(std::abs(double(q.first)), std::abs(double(q.second)));
    for (const Point<T>& v : p)
        scale = std::max({scale, std::abs(double(v.first)), std::abs(double(v.second))});
    const double tolerance = 8 * double(std::numeric_limits<T>::epsilon()) * std::max(scale, 1.0);
    const Point<T>* a = &p.back();
    for (const Point<T>& b : p) {
        const double df = double(b.first) - a->first, ds = double(b.second) - a->second;
        const double qf = double(q.first) - a->first, qs = double(q.second) - a->second;
        const double length = std::hypot(df, ds);
        const double along = length > 0 ? (qf * df + qs * ds) / length : 0;
        const double off = length > 0 ? std::abs(df * qs - ds * qf) / length : std::hypot(qf, qs);
        if (off <= tolerance && along >= -tolerance && along <= length + tolerance)
            return true;
        a = &b;
    }
    return false;
}

/// The second coordinates, ascending, at which the edges cross the line of first coordinate f, which no vertex lies
/// on. An edge walked both ways, a bridge between rings, crosses twice at one place; such pairs are left out.
template <typename T>
std::vector<double> CrossingsOfLine(std::span<const Point<T>> p, double f) {
    std::vector<double> crossings;
    const Point<T>* a = &p.back();
    for (const Point<T>& b : p) {
        if ((double(a->first) < f) != (double(b.first) < f)) {
            // From the lower end, so that an edge walked back crosses at the very same place.
            const Point<T>& lo = a->first < b.first ? *a : b;
            const Point<T>& hi = a->first < b.first ? b : *a;
            const double t = (f - lo.first) / (double(hi.first) - lo.first);
            crossings.push_back(lo.second + t * (double(hi.second) - lo.second));
        }
        a = &b;
    }
    std::sort(crossings.begin(), crossings.end());
    std::vector<double> kept;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        if (i + 1 < crossings.size() && crossings[i] == crossings[i + 1])
            ++i;
        else
            kept.push_back(crossings[i]);
    }
    return kept;
}

/// The inside length along the line of first coordinate f, which no vertex lies on.
template <typename T>
double InsideLengthOfLine(std::span<const Point<T>> p, double f) {
    const std::vector<double> crossings = CrossingsOfLine(p, f);
    double length = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        length += crossings[i + 1] - crossings[i];
    return length;
}

} // namespace detail

/// A point strictly inside the polygon, off every edge and out of every hole: on the line that halves the area,
/// moved to the middle of the band between vertex lines that holds it when it runs through a vertex, in the middle
/// of the widest part of that line inside the polygon. (-9999, -9999) for a polygon without area.
template <typename T>
Point<T> InsideLabelPoint(std::span<const Point<T>> p) {
    const Point<T> none{T(c_NoLabelCoord), T(c_NoLabelCoord)};
    std::vector<double> lines;
    for (const Point<T>& v : p)
        lines.push_back(double(v.first));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // Between two vertex lines the inside length changes linearly, so a band's area is its width times the length
    // along its middle, and two lengths inside it give the rest. The area is that of the inside, as the inside
    // test counts it, whichever way the rings run.
    std::vector<double> areas;
    double half = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const double width = lines[i + 1] - lines[i];
        areas.push_back(width * detail::InsideLengthOfLine(p, lines[i] + width / 2));
        half += areas.back() / 2;
    }
    if (!(half > 0))
        return none;
    double below = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const double from = lines[i], width = lines[i + 1] - from;
        const double area = areas[i], atMiddle = area / width;
        if (below + area < half || !(area > 0)) {
            below += area;
            continue;
        }
        const double slope = (atMiddle - detail::InsideLengthOfLine(p, from + width / 4)) / (width / 4);
        const double atFrom = atMiddle - slope * width / 2, rest = half - below;
        double t = std::abs(slope) * width < 1e-12 * atMiddle
                       ? rest / atMiddle
                       : (std::sqrt(std::max(0.0, atFrom * atFrom + 2 * slope * rest)) - atFrom) / slope;
        if (!(t > 0 && t < width))
            t = width / 2;
        const double f = from + t;
        const std::vector<double> crossings = detail::CrossingsOfLine(p, f);
        std::size_t widest = crossings.size();
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
            if (widest == crossings.size() ||
                crossings[k + 1] - crossings[k] > crossings[widest + 1] - crossings[widest])
                widest = k;
        if (widest == crossings.size())
            return none;
        return Point<T>(T(f), T((crossings[widest] + crossings[widest + 1]) / 2));
    }
    return none;
}

/// The label point of a polygon: the centroid when it lies inside, else the median point. A median point that
/// lands in a hole, on an edge or nowhere, as it may where vertices share a line, gives way to InsideLabelPoint:
/// a label stands on its polygon.
template <typename T>
Point<T> GetPolygonLabelPoint(std::span<const Point<T>> p) {
    const Point<T> c = PolygonCentroid(p);
    if (IsInsidePolygon(p, c))
        return c;
    const Point<T> median = PolygonMedianPoint(p, 0.5, 0.5);
    const bool found = median.first != T(c_NoLabelCoord) || median.second != T(c_NoLabelCoord);
    if (found && IsInsidePolygon(p, median) && !detail::IsOnEdge(p, median))
        return median;
    const Point<T> inside = InsideLabelPoint(p);
    return inside.first == T(c_NoLabelCoord) && inside.second == T(c_NoLabelCoord) ? median : inside;
}

} // namespace kel
