// Functions over one closed ring of points: bounding box, area, centroid, the inside test and the label point.
// They take spans of plain points and know nothing of items or drawing, so both the geometry operators and the
// viewer use them. A ring runs from its first to its last point and closes back to the first; repeating the
// first point at the end changes nothing. The x of these functions is a point's first coordinate, y its second.
#pragma once

#include "core/values/PlaneLength.h"
#include "core/values/Shapes.h"
#include "core/values/ValueTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace kel::ring {

template <typename T>
struct Box {
    Point<T> lower{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};
    Point<T> upper{-std::numeric_limits<T>::max(), -std::numeric_limits<T>::max()};
    bool IsEmpty() const { return lower.first > upper.first || lower.second > upper.second; }
};

/// The smallest box around the points; an empty ring gives the inverted box (max, max) - (-max, -max).
template <typename T>
Box<T> RingBox(std::span<const Point<T>> points) {
    Box<T> box;
    for (const Point<T>& p : points) {
        box.lower.first = std::min(box.lower.first, p.first);
        box.lower.second = std::min(box.lower.second, p.second);
        box.upper.first = std::max(box.upper.first, p.first);
        box.upper.second = std::max(box.upper.second, p.second);
    }
    return box;
}

namespace detail {
/// The shoelace terms relative to the last point: twice the area and the first moments times six.
template <typename T>
void ShoelaceSums(std::span<const Point<T>> points, double& a, double& sx, double& sy) {
    a = sx = sy = 0;
    const Point<T> r = points.back();
    T ax = T(points[0].first - r.first);
    T ay = T(points[0].second - r.second);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        T bx = T(points[i].first - r.first);
        T by = T(points[i].second - r.second);
        double w = double(ax) * double(by) - double(ay) * double(bx);
        a += w;
        sx += double(T(ax + bx)) * w;
        sy += double(T(ay + by)) * w;
        ax = bx;
        ay = by;
    }
}

/// The same sums of the differences times 2^-e, where 2^e is about the largest difference from the last point:
/// for Float64 rings so large (from about 1e100 across) that the moments pass the range of Float64, or so small
/// (below about 1e-100) that the area vanishes, while the centroid is a number. The sums of every other ring are
/// those of ShoelaceSums, with e = 0. Scaled by a power of two, the differences lose no digits. The true area
/// term is a * 2^(2e), the true moments sx and sy times 2^(3e).
template <typename T>
int ScaledShoelaceSums(std::span<const Point<T>> points, double& a, double& sx, double& sy) {
    ShoelaceSums(points, a, sx, sy);
    if constexpr (!std::is_same_v<T, double>)
        return 0;
    else {
        if (std::isfinite(a) && std::isfinite(sx) && std::isfinite(sy) && a != 0)
            return 0;
        const DPoint r = points.back();
        double extent = 0; // half the largest difference, which cannot overflow
        for (const DPoint& p : points)
            extent =
                std::max({extent, std::abs(p.first * 0.5 - r.first * 0.5), std::abs(p.second * 0.5 - r.second * 0.5)});
        if (!std::isfinite(extent) || extent == 0 || (extent > 0x1p-300 && extent < 0x1p300))
            return 0;
        const int e = std::ilogb(extent) + 1;
        const auto scaled = [e](double v, double origin) { return std::ldexp(v, -e) - std::ldexp(origin, -e); };
        a = sx = sy = 0;
        double ax = scaled(points[0].first, r.first);
        double ay = scaled(points[0].second, r.second);
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
            const double bx = scaled(points[i].first, r.first);
            const double by = scaled(points[i].second, r.second);
            const double w = ax * by - ay * bx;
            a += w;
            sx += (ax + bx) * w;
            sy += (ay + by) * w;
            ax = bx;
            ay = by;
        }
        return e;
    }
}
} // namespace detail

/// Signed area: positive for points that run counter-clockwise (x to the right, y upwards); 0 below 3 points.
template <typename T>
double RingArea(std::span<const Point<T>> points) {
    if (points.size() < 3)
        return 0;
    double a, sx, sy;
    const int e = detail::ScaledShoelaceSums(points, a, sx, sy);
    return std::ldexp(0.5 * a, 2 * e);
}

/// The centre of mass of the ring's surface relative to its last point; nothing below 3 points or for a ring of
/// zero area.
template <typename T>
std::optional<DPoint> CentroidOffset(std::span<const Point<T>> points) {
    if (points.size() < 3)
        return std::nullopt;
    double a, sx, sy;
    const int e = detail::ScaledShoelaceSums(points, a, sx, sy);
    if (a == 0)
        return std::nullopt;
    return DPoint{std::ldexp(sx / (3 * a), e), std::ldexp(sy / (3 * a), e)};
}

/// The centre of mass of the ring's surface; nothing below 3 points or for a ring of zero area.
template <typename T>
std::optional<DPoint> Centroid(std::span<const Point<T>> points) {
    auto offset = CentroidOffset(points);
    if (!offset)
        return std::nullopt;
    const Point<T> r = points.back();
    return DPoint{double(r.first) + offset->first, double(r.second) + offset->second};
}

/// A double as a coordinate of type T: for float the nearest float, or -9999 for what lies outside the float range
/// (NaN included); a double stays as it is.
template <typename T>
T ToCoordinate(double v) {
    if constexpr (std::is_same_v<T, float>) {
        constexpr double fmax = std::numeric_limits<float>::max();
        return (v >= -fmax && v <= fmax) ? float(v) : float(c_UndefinedNumber);
    } else
        return T(v);
}

/// The centroid in the coordinate type of the ring: the offset from the last point is formed in double, brought to
/// T and then added to that point in T.
template <typename T>
std::optional<Point<T>> CentroidAs(std::span<const Point<T>> points) {
    auto offset = CentroidOffset(points);
    if (!offset)
        return std::nullopt;
    const Point<T> r = points.back();
    if constexpr (std::is_same_v<T, double>)
        return Point<T>{r.first + offset->first, r.second + offset->second};
    else
        return Point<T>{T(r.first + ToCoordinate<T>(offset->first)), T(r.second + ToCoordinate<T>(offset->second))};
}

/// The length of the open line through the points: the last point does not join the first.
template <typename T>
double ArcLength(std::span<const Point<T>> points) {
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        T dx = T(points[i].first - points[i - 1].first);
        T dy = T(points[i].second - points[i - 1].second);
        length += PlaneLength(double(dx), double(dy));
    }
    return length;
}

/// Even-odd test with a ray from (x, y) towards decreasing y; a point on an edge that the ray does not cross
/// counts as outside.
template <typename T>
bool IsInsideRing(T x, T y, std::span<const Point<T>> points) {
    if (points.size() < 3)
        return false;
    bool inside = false;
    T px = T(points.back().first - x);
    T py = T(points.back().second - y);
    for (const Point<T>& c : points) {
        T cx = T(c.first - x);
        T cy = T(c.second - y);
        if ((px > 0) != (cx > 0)) {
            double d = double(px) * double(cy) - double(cx) * double(py);
            if (px < cx ? d > 0 : d < 0)
                inside = !inside;
        }
        px = cx;
        py = cy;
    }
    return inside;
}

namespace detail {
/// The length inside the ring of the vertical line through vertex v.
template <typename T>
double SectionLength(std::span<const Point<T>> points, Point<T> v) {
    // Offsets from v, the crossings and their sum stay in T, as the area split that uses them expects.
    auto right = [&](const Point<T>& q) {
        T dx = T(q.first - v.first);
        return dx > 0 || (dx == 0 && T(q.second - v.second) > 0);
    };
    std::vector<T> crossings;
    const Point<T>* prev = &points.back();
    for (const Point<T>& q : points) {
        if (right(*prev) != right(q)) {
            T ax = T(prev->first - v.first), ay = T(prev->second - v.second);
            T bx = T(q.first - v.first), by = T(q.second - v.second);
            T y = ax == bx ? T(0) : T((double(ay) * bx - double(ax) * by) / (double(bx) - ax));
            crossings.push_back(y);
        }
        prev = &q;
    }
    if (crossings.size() % 2)
        return 0;
    std::sort(crossings.begin(), crossings.end());
    T length = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        length = T(length + T(crossings[i + 1] - crossings[i]));
    return length;
}

/// The x at which the area left of the vertical line reaches `target`, with the section length there.
template <typename T>
std::optional<std::pair<double, double>> AreaSplitX(std::span<const Point<T>> points, double target) {
    if (points.empty())
        return std::nullopt;
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting on both coordinates keeps edges along the first axis from giving a wrong split.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return points[l].first < points[r].first ||
               (points[l].first == points[r].first && points[l].second < points[r].second);
    });
    double a = 2 * target;
    double px = double(points[order[0]].first);
    double h = 0, l = 0;
    if (a == 0)
        return std::pair{px, 0.0};
    for (std::size_t k : order) {
        const Point<T>& v = points[k];
        double e = SectionLength(points, v);
        double d = double(v.first) - px;
        double m = l + d * (e + h);
        if (a <= m) {
            if (e - h == 0)
                return std::pair{px + (a - l) / (2 * h), h};
            double t = (std::sqrt((h * d) * (h * d) + d * (e - h) * (a - l)) - h * d) / (e - h);
            return std::pair{px + t, h + (e - h) * t / d};
        }
        l = m;
        h = e;
        px = double(v.first);
    }
    return std::nullopt;
}

/// The y on the line x = X below which the inside length reaches `target`. When the line's inside length does not
/// reach the target (the line runs along an edge, so the length found there is shorter than the section that the
/// area split saw), the middle of the inside length found on the line; nothing when the line has no inside length.
template <typename T>
std::optional<double> SectionSplitY(std::span<const Point<T>> points, double x, double target) {
    x = double(T(x)); // the line lies at a coordinate of the ring's type
    double y0 = double(points.front().second);
    std::vector<double> crossings;
    const Point<T>* prev = &points.back();
    for (const Point<T>& q : points) {
        double ax = double(prev->first) - x, bx = double(q.first) - x;
        if ((ax > 0) != (bx > 0)) {
            double ay = double(prev->second) - y0, by = double(q.second) - y0;
            crossings.push_back((ay * bx - ax * by) / (bx - ax));
        }
        prev = &q;
    }
    if (crossings.size() % 2)
        return std::nullopt;
    std::sort(crossings.begin(), crossings.end());
    double total = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        total += crossings[i + 1] - crossings[i];
    if (!(total > 0))
        return std::nullopt;
    if (!(total > target))
        target = 0.5 * total;
    double length = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        length += crossings[i + 1] - crossings[i];
        if (length > target) {
            // Where half the inside length ends at the end of a stretch (at the edge of a hole, for instance), the
            // point would lie on the ring's edge, or beside it by rounding, also once it is a coordinate of the
            // ring's type: the middle of the stretch lies inside.
            const double y = y0 + crossings[i + 1] - (length - target);
            if (T(y) > T(y0 + crossings[i]) && T(y) < T(y0 + crossings[i + 1]))
                return y;
            return y0 + 0.5 * (crossings[i] + crossings[i + 1]);
        }
    }
    return std::nullopt;
}
} // namespace detail

/// The point that splits the ring's area in half across the first axis and the inside length of that line in
/// half along the second; nothing below 3 points, for a ring of zero area or where no split is found.
template <typename T>
std::optional<DPoint> MidPoint(std::span<const Point<T>> points) {
    if (points.size() < 3)
        return std::nullopt;
    double area = std::abs(RingArea(points));
    if (!(area > 0))
        return std::nullopt;
    auto split = detail::AreaSplitX(points, 0.5 * area);
    if (!split)
        return std::nullopt;
    auto y = detail::SectionSplitY(points, split->first, 0.5 * split->second);
    if (!y)
        return std::nullopt;
    return DPoint{split->first, *y};
}

/// The centroid when it lies inside the ring, else the mid point; where a label of a polygon goes.
template <typename T>
std::optional<DPoint> CentroidOrMid(std::span<const Point<T>> points) {
    auto c = Centroid(points);
    if (c && IsInsideRing(T(c->first), T(c->second), points))
        return c;
    return MidPoint(points);
}

} // namespace kel::ring
