// An index of a ring's edges by slab of the first coordinate, so that the inside test of a point looks only at
// the edges whose span of first coordinates can hold it. It gives exactly what IsInsideRing gives: an edge counts
// only where one end lies beyond the point's first coordinate and the other does not, and every such edge is in
// the slab of the point. Rings of few points are not indexed; the plain test is as fast for them.
#pragma once

#include "spatial/geometry/RingFunctions.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kel::ring {

template <typename T>
class RingEdgeIndex {
public:
    /// Rings below this number of points are tested edge by edge.
    static constexpr std::size_t c_MinIndexedPoints = 32;
    /// About this many edges per slab.
    static constexpr std::size_t c_EdgesPerSlab = 4;

    RingEdgeIndex() = default;
    explicit RingEdgeIndex(std::span<const Point<T>> points) {
        if (points.size() < c_MinIndexedPoints)
            return;
        const Box<T> box = RingBox(points);
        m_Lower = double(box.lower.first);
        const double extent = double(box.upper.first) - m_Lower;
        if (!(extent > 0))
            return;
        m_NrSlabs = std::uint32_t(std::clamp<std::size_t>(points.size() / c_EdgesPerSlab, 1, 4096));
        m_Scale = double(m_NrSlabs) / extent;
        // Edge i runs from point i - 1 (the last point for i = 0) to point i.
        std::vector<std::uint32_t> counts(std::size_t(m_NrSlabs) + 1, 0);
        ForEachEdgeSlabs(points, [&](std::uint32_t, std::uint32_t s0, std::uint32_t s1) {
            for (std::uint32_t s = s0; s <= s1; ++s)
                ++counts[s + 1];
        });
        for (std::uint32_t s = 0; s < m_NrSlabs; ++s)
            counts[s + 1] += counts[s];
        m_SlabStart = counts;
        m_Edges.resize(counts.back());
        ForEachEdgeSlabs(points, [&](std::uint32_t edge, std::uint32_t s0, std::uint32_t s1) {
            const Point<T>& a = points[edge ? edge - 1 : points.size() - 1];
            const Point<T>& c = points[edge];
            for (std::uint32_t s = s0; s <= s1; ++s)
                m_Edges[counts[s]++] = {a, c};
        });
    }

    /// IsInsideRing(x, y, points), for the points that the index was built from; an indexed ring reads only its
    /// copies of the edges.
    bool IsInside(T x, T y, std::span<const Point<T>> points) const {
        if (!m_NrSlabs)
            return IsInsideRing(x, y, points);
        const std::uint32_t s = Slab(double(x));
        bool inside = false;
        for (std::uint32_t k = m_SlabStart[s], end = m_SlabStart[s + 1]; k < end; ++k) {
            const Point<T>& a = m_Edges[k].from;
            const Point<T>& c = m_Edges[k].to;
            const T px = T(a.first - x), py = T(a.second - y);
            const T cx = T(c.first - x), cy = T(c.second - y);
            if ((px > 0) != (cx > 0)) {
                const double d = double(px) * double(cy) - double(cx) * double(py);
                if (px < cx ? d > 0 : d < 0)
                    inside = !inside;
            }
        }
        return inside;
    }

private:
    std::uint32_t Slab(double x) const {
        const double s = (x - m_Lower) * m_Scale;
        return s <= 0 ? 0 : s >= double(m_NrSlabs - 1) ? m_NrSlabs - 1 : std::uint32_t(s);
    }

    template <typename F>
    void ForEachEdgeSlabs(std::span<const Point<T>> points, F&& f) const {
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            const Point<T>& a = points[i ? i - 1 : points.size() - 1];
            const Point<T>& c = points[i];
            const double lo = std::min(double(a.first), double(c.first));
            const double hi = std::max(double(a.first), double(c.first));
            f(i, Slab(lo), Slab(hi));
        }
    }

    double m_Lower = 0, m_Scale = 0;
    std::uint32_t m_NrSlabs = 0;
    std::vector<std::uint32_t> m_SlabStart;
    /// The edges of each slab, their ends copied so that a slab is read in one run.
    struct Edge {
        Point<T> from, to;
    };
    std::vector<Edge> m_Edges;
};

} // namespace kel::ring
