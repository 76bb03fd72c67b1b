// Runs of typed values by element index over a whole data array, for callers that copy between their own buffers
// and an array: the array must have a single tile, the run must lie within it, and a Bool is one byte in the
// caller's buffer (written as 0 or 1, read by its lowest bit). Each call holds the tile lock for its duration.
#pragma once

#include "core/errors/KelException.h"
#include "tree/data/arrays/DataArray.h"

#include <cstdint>

namespace kel {

namespace detail {
/// The one tile of an array, or "Operation does not support tiled data" when it has more.
template <typename T>
tile_id CheckTileId(const DataArray<T>& array, tile_id t) {
    if (array.GetNrTiles() > 1)
        throwTiledData(array);
    return t == c_AllTiles ? 0 : t;
}
inline void CheckIndexedRun(SizeT first, SizeT count, SizeT size, const char* operation) {
    if (std::uint64_t(first) + count > size)
        throwErrorD("DataArrayBase", operation);
}
} // namespace detail

/// Copies `count` values from element `first` on into `out`; a refused run leaves `out` as it was.
template <typename T, typename B>
void GetIndexedValueArray(const DataArray<T>& array, SizeT first, SizeT count, B* out) {
    detail::CheckTileId(array, c_AllTiles);
    auto locked = array.GetLockedDataRead(c_AllTiles);
    detail::CheckIndexedRun(first, count, SizeT(locked.m_View.size()), "GetIndexedValueArray: index out of range");
    for (SizeT i = 0; i != count; ++i) {
        if constexpr (array_traits<T>::is_packed)
            out[i] = B(locked.m_View[first + i].value());
        else
            out[i] = locked.m_View[first + i];
    }
}

/// Copies `count` values from `in` into the elements from `first` on; nothing is written when the run is refused.
template <typename T, typename B>
void SetIndexedValueArray(DataArray<T>& array, SizeT first, SizeT count, const B* in) {
    detail::CheckTileId(array, c_AllTiles);
    auto locked = array.GetLockedDataWrite(c_AllTiles);
    detail::CheckIndexedRun(first, count, SizeT(locked.m_View.size()), "SetIndexedValueArray: index out of range");
    for (SizeT i = 0; i != count; ++i)
        locked.m_View[first + i] = T(in[i]);
}

} // namespace kel
