// The Euclidean length of a difference of two points in double precision.
#pragma once

#include <algorithm>
#include <cmath>

namespace kel {

/// sqrt(dx * dx + dy * dy). Where a square would pass the largest double or fall below the smallest, both
/// differences are scaled by a power of two first, which changes no digit, so that points far apart get a finite
/// length and points very near a length above 0. In between the arithmetic is the plain one, without a branch, and
/// gives its results to the last bit.
inline double PlaneLength(double dx, double dy) {
    constexpr double c_Large = 0x1p500, c_Small = 0x1p-500;
    const double m = std::max(std::abs(dx), std::abs(dy));
    const double scale = m > c_Large ? 0x1p-600 : m < c_Small ? 0x1p600 : 1.0;
    const double back = m > c_Large ? 0x1p600 : m < c_Small ? 0x1p-600 : 1.0;
    const double sx = dx * scale;
    const double sy = dy * scale;
    return std::sqrt(sx * sx + sy * sy) * back;
}

} // namespace kel
