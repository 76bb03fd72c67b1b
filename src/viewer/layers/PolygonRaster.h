// The even-odd fill of polygons into the cells of one grid tile. Each cell is f x f sub-pixels and takes the
// polygon that covers its centre sub-pixel; vertices are rounded to whole sub-pixels of the grid first (the same
// for every tile, so that a tiled grid gets the cells of the untiled one), so a larger odd f
// places a polygon's edges more exactly inside the cells. Only the rows of cell centres are scanned. Needs no
// view port, image or display.
#pragma once

#include "core/values/SequenceArray.h"
#include "core/values/Shapes.h"
#include "spatial/geometry/RingFunctions.h"
#include "tree/units/UnitProjection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace kel {

/// Where polygon coordinates fall in the sub-pixels of the grid (row from the first coordinate, column from the
/// second; sub-pixel (0, 0) is the upper left corner of cell (0, 0)), where the tile's first cell lies in them, and
/// the tile's size in cells. Vertices are rounded in the sub-pixels of the grid and then shifted to the tile, so
/// that every tile rounds them alike.
struct CellRaster {
    Transformation<double> toSubPixels;
    Point<std::int64_t> tileOrigin{0, 0};
    UInt32 rows = 0;
    UInt32 cols = 0;
    UInt32 subPixelFactor = 1;
};

namespace detail {

/// An edge that is not horizontal, from its lower to its upper sub-pixel row, between whole sub-pixels.
struct RasterEdge {
    std::int64_t y0, y1, x0, x1;
};

/// Sub-pixel coordinates beyond this are out of any tile by far; the bound keeps the rounding defined.
constexpr double c_FarSubPixel = 1e15;

inline std::int64_t RoundSubPixel(double v) {
    return std::llround(std::clamp(v, -c_FarSubPixel, c_FarSubPixel));
}

/// The vertices rounded to sub-pixels of the grid and shifted to those of the tile, without repeated neighbours
/// (the closing repeat of the first included).
template <typename T>
void RoundRing(std::span<const Point<T>> ring, const Transformation<double>& t, Point<std::int64_t> origin,
               std::vector<Point<std::int64_t>>& out) {
    out.clear();
    for (const Point<T>& p : ring) {
        const Point<double> s = t.Apply(Point<double>(p.first, p.second));
        const Point<std::int64_t> v(RoundSubPixel(s.first) - origin.first, RoundSubPixel(s.second) - origin.second);
        if (out.empty() || out.back() != v)
            out.push_back(v);
    }
    while (out.size() > 1 && out.back() == out.front())
        out.pop_back();
}

/// The first cell, within [0, limit], whose centre sub-pixel f * (c + 0.5) lies at or beyond the coordinate
/// n / (2 d), d > 0: the least c with f * (2 c + 1) * d >= n. Exact, so that a centre on an edge falls on the same
/// side in every tile, whatever the tile's origin: the cells from a crossing on, up to the next one, are covered.
inline std::int64_t FirstCentreFrom(__int128 n, __int128 d, std::int64_t f, std::int64_t limit) {
    const __int128 q = n - __int128(f) * d;
    const __int128 step = 2 * __int128(f) * d;
    __int128 c = q / step;
    if (q % step != 0 && q > 0)
        ++c;
    return std::int64_t(std::clamp<__int128>(c, 0, limit));
}

/// Where the edge crosses the sub-pixel row y2 / 2 (y2 odd, so between its ends), as FirstCentreFrom gives it.
inline std::int64_t FirstCentreFrom(const RasterEdge& e, std::int64_t y2, std::int64_t f, std::int64_t limit) {
    const __int128 dy = e.y1 - e.y0;
    const __int128 n = __int128(y2 - 2 * e.y0) * (e.x1 - e.x0) + 2 * __int128(e.x0) * dy;
    return FirstCentreFrom(n, dy, f, limit);
}

} // namespace detail

/// Calls fill(row, firstCol, endCol, polygon) for each run of cells of the tile whose centre the polygon covers
/// by the even-odd rule, polygons in ascending order, so that where they overlap the later one comes last. A
/// polygon whose box is under one sub-pixel in either direction, or that keeps fewer than three vertices once
/// they are rounded, is left out. `boxes` holds the box of each polygon in its own coordinates.
template <typename T, typename Fill>
void FillPolygonCells(const sequence_array<Point<T>>& polygons, std::span<const ring::Box<T>> boxes,
                      const CellRaster& raster, Fill&& fill) {
    using detail::RasterEdge;
    const double f = raster.subPixelFactor;
    const std::int64_t sub = raster.subPixelFactor;
    const double height = raster.rows * f, width = raster.cols * f;
    const Transformation<double>& t = raster.toSubPixels;
    std::vector<Point<std::int64_t>> vertices;
    std::vector<RasterEdge> edges, active;
    std::vector<std::int64_t> crossings;
    for (UInt32 i = 0, n = UInt32(polygons.size()); i != n; ++i) {
        const ring::Box<T>& box = boxes[i];
        if (box.IsEmpty())
            continue;
        const Point<double> a = t.Apply(Point<double>(box.lower.first, box.lower.second));
        const Point<double> b = t.Apply(Point<double>(box.upper.first, box.upper.second));
        // The size is taken before the shift to the tile, so that every tile leaves out the same polygons.
        if (std::abs(b.first - a.first) < 1 || std::abs(b.second - a.second) < 1)
            continue;
        const double row0 = double(raster.tileOrigin.first), col0 = double(raster.tileOrigin.second);
        const double top = std::min(a.first, b.first) - row0, bottom = std::max(a.first, b.first) - row0;
        const double left = std::min(a.second, b.second) - col0, right = std::max(a.second, b.second) - col0;
        if (!(top < height && bottom > 0 && left < width && right > 0))
            continue;
        const auto ring = polygons[i];
        detail::RoundRing(std::span<const Point<T>>(ring.begin(), ring.size()), t, raster.tileOrigin, vertices);
        if (vertices.size() < 3)
            continue;
        edges.clear();
        std::int64_t low = vertices.front().first, high = low;
        for (std::size_t k = 0, m = vertices.size(); k != m; ++k) {
            const auto& p = vertices[k];
            const auto& q = vertices[(k + 1) % m];
            low = std::min(low, p.first);
            high = std::max(high, p.first);
            if (p.first == q.first)
                continue;
            const auto& lo = p.first < q.first ? p : q;
            const auto& hi = p.first < q.first ? q : p;
            edges.push_back({lo.first, hi.first, lo.second, hi.second});
        }
        std::sort(edges.begin(), edges.end(), [](const RasterEdge& x, const RasterEdge& y) { return x.y0 < y.y0; });
        const std::int64_t rowBegin = detail::FirstCentreFrom(2 * __int128(low), 1, sub, raster.rows);
        const std::int64_t rowEnd = detail::FirstCentreFrom(2 * __int128(high), 1, sub, raster.rows);
        active.clear();
        std::size_t next = 0;
        for (std::int64_t r = rowBegin; r < rowEnd; ++r) {
            // Twice the centre row: vertices lie on whole sub-pixels and centres halfway between (f is odd), so no
            // centre row meets a vertex.
            const std::int64_t y2 = sub * (2 * r + 1);
            while (next != edges.size() && 2 * edges[next].y0 < y2)
                active.push_back(edges[next++]);
            std::erase_if(active, [y2](const RasterEdge& e) { return 2 * e.y1 < y2; });
            // The first covered column from each crossing on; their order is that of the crossings.
            crossings.clear();
            for (const RasterEdge& e : active)
                crossings.push_back(detail::FirstCentreFrom(e, y2, sub, raster.cols));
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
                if (crossings[k] < crossings[k + 1])
                    fill(UInt32(r), UInt32(crossings[k]), UInt32(crossings[k + 1]), i);
        }
    }
}

} // namespace kel
