#pragma once

#include "core/values/ValueTraits.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace kel {

/// Cells that hold the pixel value that a raster names as its no-data value become undefined, as other readers
/// of the raster leave them out. A no-data value that cells of type T cannot hold, or that is already T's undefined
/// value, changes nothing.
template <typename T>
void MarkNoDataCells(T* cells, std::size_t n, double noData) {
    if constexpr (value_traits<T>::has_undefined && (std::is_integral_v<T> || std::is_floating_point_v<T>)) {
        constexpr T undefined = UNDEFINED_VALUE<T>();
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(noData)) {
                for (std::size_t i = 0; i != n; ++i)
                    if (std::isnan(cells[i]))
                        cells[i] = undefined;
                return;
            }
            if (std::fabs(noData) > double(std::numeric_limits<T>::max()))
                return;
        } else {
            // only an integer within the range of the type, and below 2^53 so that the double holds it exactly
            if (noData != std::floor(noData) || std::fabs(noData) >= 9007199254740992.0 ||
                noData < double(std::numeric_limits<T>::lowest()) || noData > double(std::numeric_limits<T>::max()))
                return;
        }
        const T marked = T(noData);
        if (marked == undefined)
            return;
        for (std::size_t i = 0; i != n; ++i)
            if (cells[i] == marked)
                cells[i] = undefined;
    }
}

} // namespace kel
