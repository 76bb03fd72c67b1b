/*
 * Names tile files, decides whether a tile's values go to a file, and raises the errors for
 * refused tile ids, as item errors when an owner is given and as plain ones otherwise.
 */
#include "tree/sequences/TileStorage.h"

#include "tree/data/arrays/DataArray.h"

#include "core/text/Format.h"

#include <string_view>

namespace kel {

SharedStr TileFileName(WeakStr baseName, tile_id t, bool tiled) {
    if (!tiled)
        return SharedStr(baseName);
    std::string_view base = baseName.view();
    std::size_t slash = base.find_last_of('/');
    std::size_t dot = base.find_last_of('.');
    // A dot before the last slash belongs to a folder: "run.1/data" has no extension, so tile 26
    // becomes "run.1/data/t1a", while "run/data.bin" gives "run/data/t1a.bin".
    bool hasExtension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    std::string_view stem = hasExtension ? base.substr(0, dot) : base;
    std::string_view extension = hasExtension ? base.substr(dot) : std::string_view();
    return SharedStr(stem) + mySSPrintF("/t%x", t) + SharedStr(extension);
}

bool TileGoesToFile(SizeT n, std::int64_t elemSize, bool itemInFile, std::uint64_t swapFileMinSize, bool tiled) {
    std::uint64_t size = elemSize > 0 ? std::uint64_t(elemSize) : 32;
    // Widened before multiplying, so that a large count does not wrap; 3 elements of size 0 count
    // as 96 bytes.
    std::uint64_t bytes = std::uint64_t(n) * size;
    // Tested first, since a minimum size of 0 would otherwise send empty tiles to files too.
    if (bytes == 0)
        return false;
    return itemInFile || bytes >= swapFileMinSize || tiled;
}

namespace detail {

void throwTiledDataRefused(const PersistentObject* owner) {
    constexpr const char* text = "Operation does not support tiled data";
    if (owner)
        throwTiledData(*owner);
    throwErrorD("DataArray", text);
}

void throwTileOutOfRange(const PersistentObject* owner, tile_id t, tile_id nrTiles) {
    SharedStr text = mySSPrintF("Index %d out of array-range (array.size = %d )", t, nrTiles);
    if (owner)
        owner->throwItemError(text);
    throwErrorD("DataArray", text.c_str());
}

} // namespace detail

} // namespace kel
