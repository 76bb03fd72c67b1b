// The rings of one polygon. A polygon with holes is one sequence of points in which the outer boundary and each
// hole are joined by a bridge edge that is walked there and back; fills ignore the bridges (they enclose
// nothing), but outlines must leave them out.
#pragma once

#include "core/values/Shapes.h"

#include <span>
#include <utility>
#include <vector>

namespace kel {

/// A ring: the positions [first, second) of its points in the polygon's sequence.
using RingRange = std::pair<SizeT, SizeT>;

/// Splits the points of a polygon into its rings, without the bridge edges between them. A ring ends where its
/// first point comes back (that point belongs to it); where the walk then goes on along an edge that it later
/// walks back, the part in between is split in the same way. So A B C D A E F G E A gives A B C D A, E F G E and
/// the one point A, and a simple closed ring gives itself. Points are equal when both coordinates are.
template <typename P>
void SplitRings(std::span<const P> points, std::vector<RingRange>& rings) {
    rings.clear();
    // Parts still to split; a work list rather than recursion, since hostile data may nest deeply.
    std::vector<RingRange> parts{{0, SizeT(points.size())}};
    while (!parts.empty()) {
        auto [start, end] = parts.back();
        parts.pop_back();
        while (start != end) {
            SizeT q = start + 1;
            while (q < end && !(points[q] == points[start]))
                ++q;
            rings.emplace_back(start, q < end ? q + 1 : end);
            if (end - q < 2)
                break;
            start = q;
            // A bridge: the edge from `start` onwards is walked back further on, at r - 1 to r.
            for (SizeT r = end - 1; r > start; --r) {
                if (points[r] == points[start] && points[r - 1] == points[start + 1]) {
                    parts.emplace_back(start + 1, r);
                    start = r;
                    r = end; // search again from the end; the loop's step makes it end - 1
                }
            }
        }
    }
}

} // namespace kel
