// Our layer over Qhull: the edges of the Delaunay triangulation of distinct points in the plane.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kel::geometry {

using Edge = std::pair<std::uint32_t, std::uint32_t>;

/// The edges (i < j, positions into the points) of the Delaunay triangulation of the points, sorted and each once.
/// The points must be distinct and not all on one line; at least three. Raises an error when the triangulation
/// fails.
std::vector<Edge> DelaunayEdges(std::span<const double> xy);

} // namespace kel::geometry
